/*
 * Fills a user's drive with generated content in two ways. seedDemoDrive gives a user without
 * nodes the demo folders and files, then trashes the marked ones at the end. seedBulkFolder makes
 * one long top-level folder whose nodes follow from their numbers, with hard links in place of
 * separate copies. Both make the blob directory before they write content, and store a file's
 * content before its row.
 */
#include "drive_seed.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <numeric>
#include <random>

#include "crypto.h"
#include "demo_files.h"
#include "drive_names.h"
#include "drive_store.h"

namespace vl::devsuite {

namespace {

// 16 random bytes give 32 hexadecimal digits. sodium_bin2hex also writes a closing NUL, hence the
// one extra byte that is taken off again.
std::string newStorageKey() {
  const auto bytes = randomBytes(16);
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  hex.pop_back();
  return hex;
}

Result<void> writeBlob(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush brings out write errors that would otherwise stay hidden in the stream's buffer
  // until it closes.
  if (!out.flush()) return unexpectedFailure("cannot write the demo file " + file.string());
  return success();
}

struct BulkKind {
  const char* prefix;
  const char* suffix;
  const char* mime;
};

// The names and types of a generated folder's files, by node number; every tenth node is a folder.
constexpr std::array<BulkKind, 9> kBulkFiles{{
    {"Report ", ".pdf", "application/pdf"},
    {"photo-", ".jpg", "image/jpeg"},
    {"Budget ", ".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"notes ", ".txt", "text/plain"},
    {"song ", ".mp3", "audio/mpeg"},
    {"Clip ", ".webm", "video/webm"},
    {"Slides ", ".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"archive-", ".zip", "application/zip"},
    {"Draft ", ".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
}};
constexpr const char* kBulkContent = "A generated file of a long listing.\n";

}  // namespace

Result<void> seedDemoDrive(Context& ctx, const std::string& userId) {
  return seedDemoDrive(ctx, userId, seed::defaultMediaDir());
}

Result<void> seedDemoDrive(Context& ctx, const std::string& userId, const std::filesystem::path& mediaDir) {
  DriveStore store(ctx);
  // A user who has nodes is left as is, so a repeated call doesn't add the demo content twice.
  if (VL_TRY(store.hasNodes(userId))) return success();
  std::error_code ec;
  std::filesystem::create_directories(store.blobDir(), ec);
  if (ec) return unexpectedFailure("cannot create " + store.blobDir().string() + ": " + ec.message());
  VL_TRY(store.setQuotaLimit(userId, kDefaultQuotaBytes));

  std::map<std::string, std::string> folderIds;  // path -> id
  std::vector<std::string> toTrash;
  auto parentOf = [&](const std::string& path) -> std::optional<std::string> {
    if (path.empty()) return std::nullopt;
    // The lookup throws for a path that isn't in the map, so demoFolders must list a parent before
    // its children, and a file's folder must be listed as well.
    return folderIds.at(path);
  };
  for (const auto& folder : seed::demoFolders()) {
    // "Work/Plans/May" splits into the parent "Work/Plans" and the name "May"; a path without a
    // slash has an empty parent, the top level.
    const auto slash = folder.path.rfind('/');
    const auto parent = slash == std::string::npos ? std::string() : folder.path.substr(0, slash);
    const auto name = slash == std::string::npos ? folder.path : folder.path.substr(slash + 1);
    auto created = store.createFolder(userId, parentOf(parent), name);
    if (!created)
      return unexpectedFailure("cannot create the demo folder " + folder.path + ": " +
                               created.error().message);
    const auto& node = created.value();
    folderIds[folder.path] = node.id;
    if (folder.starred) VL_TRY(store.star(userId, node.id, true));
    if (folder.shared) VL_TRY(store.setShared(userId, node.id, true));
    if (folder.trashed) toTrash.push_back(node.id);
  }

  // Files get distinct change times, an hour apart, so that Recent has an order to show.
  std::int64_t age = 0;
  for (const auto& file : seed::demoFiles(mediaDir)) {
    const auto key = newStorageKey();
    VL_TRY(writeBlob(store.blobPath(key), file.bytes));
    const auto node =
        VL_TRY(store.insertFile(userId, NewFile{parentOf(file.folder), file.name, file.mime,
                                                static_cast<std::int64_t>(file.bytes.size()), key,
                                                "Velmora Web", std::nullopt, file.starred, file.shared}));
    // The stored times are shifted after the insert: the first file by 0 seconds, the second by
    // 3600, the third by 7200.
    VL_TRY(ctx.db.run(
        "UPDATE drive_nodes SET updated_at = updated_at - ?1, created_at = created_at - ?1 WHERE id = ?2",
        age, node.id));
    age += 3600;
    if (file.trashed) toTrash.push_back(node.id);
  }
  // Trashing waits until all demo items are stored, so a folder is filled before it goes to the
  // trash.
  for (const auto& id : toTrash) VL_TRY(store.moveToTrash(userId, id));
  return success();
}

Result<std::optional<std::string>> seedBulkFolder(Context& ctx, const std::string& userId,
                                                  const std::string& name, int count) {
  if (count < 1 || count > kMaxBulkNodes) {
    return fail(400, "invalid_count",
                "a generated folder holds 1 to " + std::to_string(kMaxBulkNodes) + " nodes, not " +
                    std::to_string(count));
  }
  auto valid = validateName(name);
  if (!valid) {
    return fail(valid.error().status, valid.error().code,
                "cannot create the folder " + name + ": " + valid.error().message);
  }
  DriveStore store(ctx);
  // An empty optional tells the caller that the name was in use and nothing was made, which isn't
  // an error.
  if (VL_TRY(store.nameTaken(userId, std::nullopt, *valid))) return std::optional<std::string>();
  auto created = store.createFolder(userId, std::nullopt, *valid);
  if (!created) {
    return fail(created.error().status, created.error().code,
                "cannot create the folder " + name + ": " + created.error().message);
  }
  const std::string folderId = created->id;
  std::error_code ec;
  std::filesystem::create_directories(store.blobDir(), ec);
  if (ec) return unexpectedFailure("cannot create " + store.blobDir().string() + ": " + ec.message());
  // File systems limit the links to one file (ext4 to 65,000), so every run of files gets a content
  // file of its own.
  constexpr int kLinksPerContent = 10000;
  std::filesystem::path shared;
  int links = 0;
  const auto size = static_cast<std::int64_t>(std::char_traits<char>::length(kBulkContent));

  // A fixed seed: every run stores the same names in the same shuffled order.
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(20240611));
  const auto now = ctx.now();
  VL_TRY(ctx.db.transaction([&]() -> Result<void> {
    auto insert = VL_TRY(ctx.db.prepare(
        "INSERT INTO drive_nodes (id, owner, parent_id, name, kind, mime, size, storage_key, device, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'Velmora Web', ?9, ?9)"));
    // The number fixes a node's kind, name and time; the shuffled order only changes when its row
    // goes in.
    for (const int n : order) {
      const auto number = std::to_string(n);
      // Times step back a minute per number: node 1 is 60 seconds old, node 120 two hours.
      const auto updated = now - std::int64_t{60} * n;
      if (n % 10 == 0) {
        VL_TRY(insert.bindAll(randomToken(16), userId, folderId, "Folder " + number, "folder", nullptr,
                              std::int64_t{0}, nullptr, updated));
      } else {
        // Here n % 10 runs from 1 to 9, so the index is 0 to 8: node 27 gets index 6 and becomes
        // "Slides 27.pptx".
        const auto& kind = kBulkFiles[static_cast<std::size_t>(n % 10 - 1)];
        const auto key = newStorageKey();
        // The first of each 10,000 files writes the content and the next 9,999 link to it, so
        // 22,500 files need 3 content files. Counting files rather than using n keeps folders out
        // of the tally.
        if (links++ % kLinksPerContent == 0) {
          shared = store.blobPath(key);
          VL_TRY(writeBlob(shared, kBulkContent));
        } else {
          // Each file node has a storage key of its own although the bytes are shared; removing
          // one link leaves the others readable.
          std::filesystem::create_hard_link(shared, store.blobPath(key), ec);
          if (ec)
            return unexpectedFailure("cannot link " + store.blobPath(key).string() + ": " + ec.message());
        }
        VL_TRY(insert.bindAll(randomToken(16), userId, folderId, kind.prefix + number + kind.suffix, "file",
                              kind.mime, size, key, updated));
      }
      VL_TRY(insert.run());
      // The one prepared statement serves all rows, so it is reset before the next round binds new
      // values.
      insert.reset();
    }
    return success();
  }));
  return std::optional<std::string>(folderId);
}

}  // namespace vl::devsuite
