#include "drive_seed.h"

#include <sodium.h>

#include <fstream>
#include <map>

#include "crypto.h"
#include "demo_files.h"
#include "drive_store.h"

namespace vl::devsuite {

namespace {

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
  if (!out.flush()) return unexpectedFailure("cannot write the demo file " + file.string());
  return success();
}

}  // namespace

Result<void> seedDemoDrive(Context& ctx, const std::string& userId) {
  return seedDemoDrive(ctx, userId, seed::defaultMediaDir());
}

Result<void> seedDemoDrive(Context& ctx, const std::string& userId, const std::filesystem::path& mediaDir) {
  DriveStore store(ctx);
  if (VL_TRY(store.hasNodes(userId))) return success();
  std::error_code ec;
  std::filesystem::create_directories(store.blobDir(), ec);
  if (ec) return unexpectedFailure("cannot create " + store.blobDir().string() + ": " + ec.message());
  VL_TRY(store.setQuotaLimit(userId, kDefaultQuotaBytes));

  std::map<std::string, std::string> folderIds;  // path -> id
  std::vector<std::string> toTrash;
  auto parentOf = [&](const std::string& path) -> std::optional<std::string> {
    if (path.empty()) return std::nullopt;
    return folderIds.at(path);
  };
  for (const auto& folder : seed::demoFolders()) {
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
    VL_TRY(ctx.db.run(
        "UPDATE drive_nodes SET updated_at = updated_at - ?1, created_at = created_at - ?1 WHERE id = ?2",
        age, node.id));
    age += 3600;
    if (file.trashed) toTrash.push_back(node.id);
  }
  for (const auto& id : toTrash) VL_TRY(store.moveToTrash(userId, id));
  return success();
}

}  // namespace vl::devsuite
