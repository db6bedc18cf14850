#include "drive_upload.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "crypto.h"

namespace vl::devsuite {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct UploadRow {
  std::optional<std::string> parentId;
  std::string name;
  std::optional<std::string> mime;
  std::optional<std::string> device;
  std::int64_t size = 0;
  bool copyOnConflict = false;
  std::int64_t chunkBytes = 0;
  std::int64_t nextChunk = 0;
  std::int64_t received = 0;
  bool busy = false;
  std::string storageKey;
};

std::optional<UploadRow> findUpload(Db& db, const std::string& owner, const std::string& id) {
  auto st = db.prepare(
      "SELECT parent_id, name, mime, device, size, on_conflict, chunk_bytes, next_chunk, received, busy, "
      "storage_key "
      "FROM drive_uploads WHERE id = ?1 AND owner = ?2");
  st.bind(1, id).bind(2, owner);
  if (!st.step()) return std::nullopt;
  return UploadRow{st.optText(0), st.text(1),           st.optText(2), st.optText(3),
                   st.int64(4),   st.text(5) == "copy", st.int64(6),   st.int64(7),
                   st.int64(8),   st.int64(9) != 0,     st.text(10)};
}

DriveError uploadNotFound() {
  return driveError(404, "upload_not_found",
                    "This upload doesn't exist or has ended. Please upload the file again.");
}

DriveError quotaExceeded() {
  return driveError(413, "quota_exceeded", "There isn't enough space in your Drive for this file.");
}

std::optional<std::int64_t> parseIndex(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::string hexOf(const std::string& bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.pop_back();
  return out;
}

void discardBody(const BodyReader& readBody) {
  readBody([](const char*, std::size_t) { return true; });
}

}  // namespace

std::filesystem::path DriveUploads::partPath(const std::string& storageKey) const {
  return store_.uploadDir() / (storageKey + ".part");
}

std::size_t removeStaleUploads(Context& ctx, bool atStart) {
  const auto dir = DriveStore(ctx).uploadDir();
  std::vector<std::string> stale;
  std::set<std::string> live;
  {
    auto guard = ctx.db.lock();
    if (atStart) ctx.db.run("UPDATE drive_uploads SET busy = 0");
    const std::int64_t cutoff = ctx.now() - ctx.settings.uploadMaxAgeSeconds;
    auto st = ctx.db.prepare("SELECT storage_key, created_at <= ?1 AND busy = 0 FROM drive_uploads");
    st.bind(1, cutoff);
    while (st.step()) {
      if (st.int64(1) != 0) {
        stale.push_back(st.text(0));
      } else {
        live.insert(st.text(0));
      }
    }
    ctx.db.run("DELETE FROM drive_uploads WHERE created_at <= ?1 AND busy = 0", cutoff);
  }
  std::size_t removed = 0;
  std::error_code ec;
  for (const auto& key : stale) removed += std::filesystem::remove(dir / (key + ".part"), ec) ? 1 : 0;
  if (!atStart || !std::filesystem::is_directory(dir, ec)) return removed;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto name = entry.path().filename().string();
    if (name.ends_with(".part") && !live.contains(name.substr(0, name.size() - 5)))
      removed += std::filesystem::remove(entry.path(), ec) ? 1 : 0;
  }
  return removed;
}

std::int64_t configuredChunkBytes() {
  const char* text = std::getenv("VL_DEVSUITE_CHUNK_BYTES");
  if (!text) return kDefaultChunkBytes;
  std::int64_t value = 0;
  std::string_view s(text);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value <= 0 || value > kMaxBodyBytes)
    return kDefaultChunkBytes;
  return value;
}

std::optional<std::string> fileSha256Hex(const std::filesystem::path& file) {
  FilePtr in(std::fopen(file.c_str(), "rb"));
  if (!in) return std::nullopt;
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::string block(std::size_t{64} * 1024, '\0');
  while (true) {
    const auto n = std::fread(block.data(), 1, block.size(), in.get());
    if (n > 0) crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.data()), n);
    if (n < block.size()) break;
  }
  if (std::ferror(in.get())) return std::nullopt;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

DriveOutcome<UploadTicket> DriveUploads::create(const std::string& owner, const UploadRequest& r) {
  if (auto target = store_.checkTargetFolder(owner, r.parentId); !target.ok()) return target.error();
  if (r.size > store_.quotaLimit(owner) - store_.usedBytes(owner)) return quotaExceeded();
  if (!r.copyOnConflict && store_.nameTaken(owner, r.parentId, r.name)) {
    return driveError(409, "name_taken", "An item named \"" + r.name + "\" already exists in this folder.");
  }
  std::filesystem::create_directories(store_.uploadDir());
  const auto id = randomToken(16);
  const auto storageKey = hexOf(randomBytes(16));
  FilePtr part(std::fopen(partPath(storageKey).c_str(), "wb"));
  if (!part)
    return driveError(500, "storage_failed", "Velmora Drive couldn't store the file. Please try again.");
  ctx_.db.run(
      "INSERT INTO drive_uploads (id, owner, parent_id, name, mime, device, size, on_conflict, chunk_bytes, "
      "storage_key, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      id, owner, r.parentId, r.name, r.mime, r.device, r.size, r.copyOnConflict ? "copy" : "fail",
      chunkBytes_, storageKey, ctx_.now());
  return UploadTicket{id, chunkBytes_};
}

DriveStatus DriveUploads::receiveChunk(const std::string& owner, const std::string& uploadId,
                                       const std::string& indexText,
                                       std::optional<std::uint64_t> declaredLength,
                                       const BodyReader& readBody) {
  auto refuse = [&](DriveError error) -> DriveStatus {
    discardBody(readBody);
    return error;
  };
  auto index = parseIndex(indexText);
  if (!index) return refuse(driveError(400, "bad_chunk_index", "The chunk number isn't valid."));
  auto upload = findUpload(ctx_.db, owner, uploadId);
  if (!upload) return refuse(uploadNotFound());

  // Claiming the upload with one conditional update keeps two requests from appending at once.
  const int claimed = ctx_.db.run(
      "UPDATE drive_uploads SET busy = 1 WHERE id = ?1 AND owner = ?2 AND busy = 0 AND next_chunk = ?3",
      uploadId, owner, *index);
  if (claimed == 0) {
    upload = findUpload(ctx_.db, owner, uploadId);
    if (!upload) return refuse(uploadNotFound());
    if (upload->busy)
      return refuse(driveError(409, "chunk_in_progress", "Another chunk of this upload is still arriving."));
    if (*index < upload->nextChunk) {
      return refuse(
          driveError(409, "duplicate_chunk", "Chunk " + std::to_string(*index) + " was already received."));
    }
    return refuse(driveError(409, "chunk_out_of_order",
                             "Chunk " + std::to_string(*index) + " arrived before chunk " +
                                 std::to_string(upload->nextChunk) + "."));
  }
  auto release = [&] {
    ctx_.db.run("UPDATE drive_uploads SET busy = 0 WHERE id = ?1 AND owner = ?2", uploadId, owner);
  };

  const auto room = static_cast<std::uint64_t>(std::min(upload->chunkBytes, upload->size - upload->received));
  auto tooLarge = [&](std::uint64_t length) -> std::optional<DriveError> {
    if (length > static_cast<std::uint64_t>(upload->chunkBytes)) {
      return driveError(413, "chunk_too_large",
                        "A chunk can be at most " + std::to_string(upload->chunkBytes) + " bytes.");
    }
    if (length > room)
      return driveError(413, "beyond_declared_size", "The upload is larger than its declared size.");
    return std::nullopt;
  };
  // Once every declared byte is in, no further chunk belongs to the upload, not even an empty one.
  if (upload->received >= upload->size && !(upload->size == 0 && *index == 0)) {
    release();
    return refuse(driveError(413, "beyond_declared_size", "The upload is larger than its declared size."));
  }
  if (declaredLength) {
    if (auto error = tooLarge(*declaredLength)) {
      release();
      return refuse(*error);
    }
  }

  // The partial file holds exactly the chunks received: a chunk a stopped run was writing when it ended
  // is cut off first. The file is opened without creating it, so an upload discarded meanwhile stays
  // gone.
  const auto path = partPath(upload->storageKey);
  std::error_code cut;
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(upload->received), cut);
  FilePtr part(cut ? nullptr : std::fopen(path.c_str(), "r+b"));
  if (!part || std::fseek(part.get(), 0, SEEK_END) != 0) {
    release();
    return refuse(uploadNotFound());
  }
  std::uint64_t count = 0;
  bool writeFailed = false;
  const bool complete = readBody([&](const char* data, std::size_t length) {
    count += length;
    // Past the allowed size the rest is read but no longer written.
    if (count <= room && !writeFailed) writeFailed = std::fwrite(data, 1, length, part.get()) != length;
    return true;
  });
  writeFailed = std::fflush(part.get()) != 0 || writeFailed;
  part.reset();

  std::optional<DriveError> error = tooLarge(count);
  if (!error && writeFailed)
    error = driveError(500, "storage_failed", "Velmora Drive couldn't store the file. Please try again.");
  // A body cut short (or shorter than it said) must not pass for a whole chunk.
  if (!error && (!complete || (declaredLength && count != *declaredLength)))
    error = driveError(400, "incomplete_chunk", "The chunk arrived incomplete. Please send it again.");
  if (!error && count == 0 && upload->size > 0)
    error = driveError(400, "empty_chunk", "The chunk has no content.");
  if (error) {
    // Cut the partial file back to what earlier chunks left, so the refused chunk leaves nothing.
    std::error_code ec;
    std::filesystem::resize_file(partPath(upload->storageKey), static_cast<std::uintmax_t>(upload->received),
                                 ec);
    release();
    return *error;
  }
  const int recorded = ctx_.db.run(
      "UPDATE drive_uploads SET busy = 0, next_chunk = next_chunk + 1, received = received + ?3 "
      "WHERE id = ?1 AND owner = ?2",
      uploadId, owner, static_cast<std::int64_t>(count));
  // Discarded while the chunk arrived: the chunk went with the upload.
  if (recorded == 0) return uploadNotFound();
  return done();
}

DriveOutcome<UploadProgress> DriveUploads::progress(const std::string& owner, const std::string& uploadId) {
  auto upload = findUpload(ctx_.db, owner, uploadId);
  if (!upload) return uploadNotFound();
  return UploadProgress{uploadId, upload->size, upload->chunkBytes, upload->received, upload->nextChunk};
}

DriveStatus DriveUploads::discard(const std::string& owner, const std::string& uploadId) {
  std::optional<UploadRow> upload;
  {
    auto guard = ctx_.db.lock();
    upload = findUpload(ctx_.db, owner, uploadId);
    if (!upload) return uploadNotFound();
    ctx_.db.run("DELETE FROM drive_uploads WHERE id = ?1 AND owner = ?2", uploadId, owner);
  }
  std::error_code ec;
  std::filesystem::remove(partPath(upload->storageKey), ec);
  return done();
}

DriveOutcome<Node> DriveUploads::commit(const std::string& owner, const std::string& uploadId,
                                        const std::optional<std::string>& sha256) {
  // Take the upload out of the store first: from here on it ends, as a node or with nothing left.
  std::optional<UploadRow> upload;
  {
    auto guard = ctx_.db.lock();
    upload = findUpload(ctx_.db, owner, uploadId);
    if (!upload) return uploadNotFound();
    if (upload->busy)
      return driveError(409, "chunk_in_progress", "A chunk of this upload is still arriving.");
    ctx_.db.run("DELETE FROM drive_uploads WHERE id = ?1 AND owner = ?2", uploadId, owner);
  }
  const auto part = partPath(upload->storageKey);
  auto fail = [&](DriveError error) -> DriveOutcome<Node> {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    return error;
  };

  std::error_code ec;
  const auto actual = std::filesystem::file_size(part, ec);
  if (ec || upload->received != upload->size || actual != static_cast<std::uintmax_t>(upload->size)) {
    return fail(driveError(422, "incomplete_upload",
                           "The upload is incomplete: " + std::to_string(upload->received) + " of " +
                               std::to_string(upload->size) +
                               " bytes arrived. Please upload the file again."));
  }
  if (sha256) {
    auto digest = fileSha256Hex(part);
    if (!digest || *digest != *sha256) {
      return fail(
          driveError(422, "digest_mismatch", "The file was damaged on the way. Please upload it again."));
    }
  }

  std::filesystem::create_directories(store_.blobDir());
  const auto blob = store_.blobPath(upload->storageKey);
  try {
    return ctx_.db.transaction([&]() -> DriveOutcome<Node> {
      if (auto target = store_.checkTargetFolder(owner, upload->parentId); !target.ok())
        return fail(target.error());
      if (upload->size > store_.quotaLimit(owner) - store_.usedBytes(owner)) return fail(quotaExceeded());
      std::string name = upload->name;
      if (upload->copyOnConflict) {
        name = store_.freeName(owner, upload->parentId, name);
      } else if (store_.nameTaken(owner, upload->parentId, name)) {
        return fail(
            driveError(409, "name_taken", "An item named \"" + name + "\" already exists in this folder."));
      }
      std::filesystem::rename(part, blob);
      return store_.insertFile(owner, NewFile{upload->parentId, name, upload->mime, upload->size,
                                              upload->storageKey, upload->device, sha256, false, false});
    });
  } catch (...) {
    std::filesystem::remove(part, ec);
    std::filesystem::remove(blob, ec);
    throw;
  }
}

}  // namespace vl::devsuite
