/*
 * Receives files in numbered chunks and turns a finished upload into a drive node. create() makes
 * an empty partial file and a row in drive_uploads, receiveChunk() appends chunks in order, and
 * commit() checks the result, moves the file among the blobs and inserts the node. The row is the
 * authority on progress: bytes in the partial file beyond its `received` count are cut off. Its
 * `busy` flag is a claim that lets one request at a time write, and a path that sets it must clear
 * it again. discard() ends an upload early, and removeStaleUploads() clears away abandoned ones.
 */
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

// Closes the file on every early return. unique_ptr does not call its deleter for a null pointer,
// so a failed fopen is fine here. The result of fclose is dropped, so code that has to know its
// writes succeeded must flush first.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A copy of one drive_uploads row as it was when read; later updates of the row do not show up in
// it.
struct UploadRow {
  std::optional<std::string> parentId;
  std::string name;
  std::optional<std::string> mime;
  std::optional<std::string> device;
  std::int64_t size = 0;
  // True when a taken name should lead to a conflict copy at commit, false when the commit should
  // be refused.
  bool copyOnConflict = false;
  std::int64_t chunkBytes = 0;
  std::int64_t nextChunk = 0;
  std::int64_t received = 0;
  bool busy = false;
  std::string storageKey;
};

// The columns are read by position into an aggregate, so the SELECT list, the indexes below and
// the order of UploadRow's fields must change together. An upload of another owner is reported as
// missing.
Result<std::optional<UploadRow>> findUpload(Db& db, const std::string& owner, const std::string& id) {
  auto st = VL_TRY(db.prepare(
      "SELECT parent_id, name, mime, device, size, on_conflict, chunk_bytes, next_chunk, received, busy, "
      "storage_key "
      "FROM drive_uploads WHERE id = ?1 AND owner = ?2",
      id, owner));
  if (!VL_TRY(st.step())) return std::optional<UploadRow>();
  return std::optional(UploadRow{st.optText(0), st.text(1), st.optText(2), st.optText(3), st.int64(4),
                                 st.text(5) == "copy", st.int64(6), st.int64(7), st.int64(8),
                                 st.int64(9) != 0, st.text(10)});
}

Error quotaExceeded() {
  return fail(413, "quota_exceeded", "There isn't enough space in your Drive for this file.");
}

Error storageFailed() {
  return fail(500, "storage_failed", "Velmora Drive couldn't store the file. Please try again.");
}

// Used both for a declared length that is too big and for a body that turns out too long while
// being read.
Error beyondDeclaredSize() {
  return fail(413, "beyond_declared_size", "The upload is larger than its declared size.");
}

// Accepts one to nine digits with nothing around them: "12" gives 12, while "12a", "+7" and " 7"
// are refused. from_chars takes a minus sign, hence the test for negative values. Nine digits end
// at 999999999, so the value can't overflow.
std::optional<std::int64_t> parseIndex(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// sodium_bin2hex also writes a terminating zero, which needs room and is then dropped: 16 bytes
// take 33 characters and leave 32.
std::string hexOf(const std::string& bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.pop_back();
  return out;
}

// Reads the body and keeps nothing, so that a request refused before its chunk was read is still
// consumed.
void discardBody(const BodyReader& readBody) {
  readBody([](const char*, std::size_t) { return true; });
}

}  // namespace

// removeStaleUploads() recognises partial files by this suffix and strips it to get the storage
// key, so the suffix must be the same in both places.
std::filesystem::path DriveUploads::partPath(const std::string& storageKey) const {
  return store_.uploadDir() / (storageKey + ".part");
}

// Deletes uploads past their maximum age, rows first and then files, and returns how many files
// were removed. With `atStart` it also releases claims left by an earlier run, which no request
// would ever clear, and removes partial files that have no row.
Result<std::size_t> removeStaleUploads(Context& ctx, bool atStart) {
  const auto dir = DriveStore(ctx).uploadDir();
  std::vector<std::string> stale;
  std::set<std::string> live;
  {
    // The lock spans the SELECT and the DELETE, so the keys collected are those of the rows
    // deleted and no chunk can claim one of them in between. It is released before the slower work
    // on files.
    auto guard = ctx.db.lock();
    if (atStart) VL_TRY(ctx.db.run("UPDATE drive_uploads SET busy = 0"));
    // With a time of 10000 and a maximum age of 3600 the cutoff is 6400: an upload created at 6400
    // or before goes, one from 6401 stays. A busy one stays whatever its age.
    const std::int64_t cutoff = ctx.now() - ctx.settings.uploadMaxAgeSeconds;
    auto st = VL_TRY(
        ctx.db.prepare("SELECT storage_key, created_at <= ?1 AND busy = 0 FROM drive_uploads", cutoff));
    while (VL_TRY(st.step())) {
      if (st.int64(1) != 0) {
        stale.push_back(st.text(0));
      } else {
        live.insert(st.text(0));
      }
    }
    VL_TRY(ctx.db.run("DELETE FROM drive_uploads WHERE created_at <= ?1 AND busy = 0", cutoff));
  }
  std::size_t removed = 0;
  std::error_code ec;
  for (const auto& key : stale) removed += std::filesystem::remove(dir / (key + ".part"), ec) ? 1 : 0;
  // The sweep for files without a row is limited to the start because create() makes the file
  // before its row. During normal service it could delete the file of an upload just being
  // created.
  if (!atStart || !std::filesystem::is_directory(dir, ec)) return removed;
  // Stepped with an error code, so that a folder changing underneath ends the walk instead of throwing.
  for (std::filesystem::directory_iterator entry(dir, ec), end; !ec && entry != end; entry.increment(ec)) {
    const auto name = entry->path().filename().string();
    // The 5 is the length of ".part": "ab12.part" is looked up as "ab12".
    if (name.ends_with(".part") && !live.contains(name.substr(0, name.size() - 5))) {
      // A separate error code, because the loop stops on `ec`: one file that can't be removed must
      // not end the sweep.
      std::error_code removeError;
      removed += std::filesystem::remove(entry->path(), removeError) ? 1 : 0;
    }
  }
  return removed;
}

// Reads the chunk size from the environment. A value that is not a whole positive number up to
// kMaxBodyBytes, such as "8k" or "0", gives the default instead of an error.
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

// Hashes the file in blocks of 64 KiB, so memory use does not grow with its size. The result is 64
// lower-case hex digits, which commit() compares as plain text.
Result<std::string> fileSha256Hex(const std::filesystem::path& file) {
  FilePtr in(std::fopen(file.c_str(), "rb"));
  if (!in) return unexpectedFailure("cannot open " + file.string());
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::string block(std::size_t{64} * 1024, '\0');
  while (true) {
    const auto n = std::fread(block.data(), 1, block.size(), in.get());
    if (n > 0) crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.data()), n);
    // A short block means the end of the file or an error, and ferror() below tells which. A file
    // of 150000 bytes is read as 65536, 65536 and 18928.
    if (n < block.size()) break;
  }
  if (std::ferror(in.get())) return unexpectedFailure("cannot read " + file.string());
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

// These checks spare the client a useless transfer, but they reserve nothing: two uploads can both
// fit here and not fit together. commit() therefore repeats them.
Result<UploadTicket> DriveUploads::create(const std::string& owner, const UploadRequest& r) {
  VL_TRY(store_.checkTargetFolder(owner, r.parentId));
  // Subtracting from the limit, rather than adding to what is used, can't overflow for a huge
  // requested size. The difference may be negative, and then even an empty file is refused.
  if (r.size > VL_TRY(store_.quotaLimit(owner)) - VL_TRY(store_.usedBytes(owner))) return quotaExceeded();
  if (!r.copyOnConflict && VL_TRY(store_.nameTaken(owner, r.parentId, r.name))) return nameConflict(r.name);
  std::error_code ec;
  std::filesystem::create_directories(store_.uploadDir(), ec);
  if (ec) return unexpectedFailure("cannot create " + store_.uploadDir().string() + ": " + ec.message());
  const auto id = randomToken(16);
  // The id goes back to the client in the ticket. The storage key names the partial file and later
  // the blob; hex digits are valid in any file name.
  const auto storageKey = hexOf(randomBytes(16));
  // The file has to exist from the beginning: receiveChunk() opens it without creating it, and an
  // empty upload may be committed without a single chunk.
  FilePtr part(std::fopen(partPath(storageKey).c_str(), "wb"));
  if (!part) return storageFailed();
  // The chunk size is stored with the upload, so a later change of the configured size does not
  // alter the limit the client was told.
  VL_TRY(ctx_.db.run(
      "INSERT INTO drive_uploads (id, owner, parent_id, name, mime, device, size, on_conflict, chunk_bytes, "
      "storage_key, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      id, owner, r.parentId, r.name, r.mime, r.device, r.size, r.copyOnConflict ? "copy" : "fail",
      chunkBytes_, storageKey, ctx_.now()));
  return UploadTicket{id, chunkBytes_};
}

// Takes one chunk: claims the upload, checks the size, appends the body and records the progress.
// After the claim, each refusal must release it, or the upload stays busy until the next start. A
// refused chunk leaves next_chunk unchanged, so the client can send the same number again.
Result<void> DriveUploads::receiveChunk(const std::string& owner, const std::string& uploadId,
                                        const std::string& indexText,
                                        std::optional<std::uint64_t> declaredLength,
                                        const BodyReader& readBody) {
  // For refusals made before the body was read. Once readBody has run, errors are returned
  // directly.
  auto refuse = [&](Error error) -> Result<void> {
    discardBody(readBody);
    return error;
  };
  auto index = parseIndex(indexText);
  if (!index) return refuse(fail(400, "bad_chunk_index", "The chunk number isn't valid."));
  auto upload = VL_TRY(findUpload(ctx_.db, owner, uploadId));
  if (!upload) return refuse(uploadNotFound());

  // Claiming the upload with one conditional update keeps two requests from appending at once.
  const int claimed = VL_TRY(ctx_.db.run(
      "UPDATE drive_uploads SET busy = 1 WHERE id = ?1 AND owner = ?2 AND busy = 0 AND next_chunk = ?3",
      uploadId, owner, *index));
  // The update doesn't say why it matched nothing, so the row is read again to find out. If chunk
  // 3 is expected, 2 is a duplicate and 5 is out of order.
  if (claimed == 0) {
    upload = VL_TRY(findUpload(ctx_.db, owner, uploadId));
    if (!upload) return refuse(uploadNotFound());
    if (upload->busy)
      return refuse(fail(409, "chunk_in_progress", "Another chunk of this upload is still arriving."));
    if (*index < upload->nextChunk)
      return refuse(
          fail(409, "duplicate_chunk", "Chunk " + std::to_string(*index) + " was already received."));
    return refuse(fail(409, "chunk_out_of_order",
                       "Chunk " + std::to_string(*index) + " arrived before chunk " +
                           std::to_string(upload->nextChunk) + "."));
  }
  // Gives up the claim without touching next_chunk or received. If the upload was discarded
  // meanwhile, the update matches no row and does no harm.
  auto release = [&]() -> Result<void> {
    VL_TRY(ctx_.db.run("UPDATE drive_uploads SET busy = 0 WHERE id = ?1 AND owner = ?2", uploadId, owner));
    return success();
  };

  // The last chunk may be shorter than the others: with chunks of 8 bytes, a size of 20 and 16
  // received, the room is min(8, 4) = 4.
  const auto room = static_cast<std::uint64_t>(std::min(upload->chunkBytes, upload->size - upload->received));
  auto tooLarge = [&](std::uint64_t length) -> std::optional<Error> {
    // The chunk limit is tested first so that the message fits the mistake. In the example above 9
    // bytes are too large for a chunk, while 5 exceed just the declared size.
    if (length > static_cast<std::uint64_t>(upload->chunkBytes)) {
      return fail(413, "chunk_too_large",
                  "A chunk can be at most " + std::to_string(upload->chunkBytes) + " bytes.");
    }
    if (length > room) return beyondDeclaredSize();
    return std::nullopt;
  };
  // Once every declared byte is in, no further chunk belongs to the upload, not even an empty one.
  if (upload->received >= upload->size && !(upload->size == 0 && *index == 0)) {
    VL_TRY(release());
    return refuse(beyondDeclaredSize());
  }
  // A length known in advance allows a refusal before anything is written. Without one, the count
  // taken while reading decides.
  if (declaredLength) {
    if (auto error = tooLarge(*declaredLength)) {
      VL_TRY(release());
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
  // "r+b" starts at the beginning of the file, so without the seek the chunk would overwrite the
  // first one.
  if (!part || std::fseek(part.get(), 0, SEEK_END) != 0) {
    VL_TRY(release());
    return refuse(uploadNotFound());
  }
  std::uint64_t count = 0;
  bool writeFailed = false;
  const bool complete = readBody([&](const char* data, std::size_t length) {
    // Counts bytes even when they are no longer written, so that the check after the body sees the
    // excess. With room for 4 bytes and two pieces of 3, the first is written, the second is not,
    // and the count of 6 leads to the refusal.
    count += length;
    // Past the allowed size the rest is read but no longer written.
    if (count <= room && !writeFailed) writeFailed = std::fwrite(data, 1, length, part.get()) != length;
    return true;
  });
  // Buffered data may fail only now, for example on a full disk, and closing would hide that. The
  // flush stands first so that it runs even after a failed write.
  writeFailed = std::fflush(part.get()) != 0 || writeFailed;
  part.reset();

  // Size comes first, as it is the client's mistake whatever else went wrong. Each later test
  // applies only if no error was found before it.
  std::optional<Error> error = tooLarge(count);
  if (!error && writeFailed) error = storageFailed();
  // A body cut short (or shorter than it said) must not pass for a whole chunk.
  if (!error && (!complete || (declaredLength && count != *declaredLength)))
    error = fail(400, "incomplete_chunk", "The chunk arrived incomplete. Please send it again.");
  // An empty chunk would advance next_chunk without bringing the upload any further. Only an empty
  // file may have one.
  if (!error && count == 0 && upload->size > 0) error = fail(400, "empty_chunk", "The chunk has no content.");
  if (error) {
    // Cut the partial file back to what earlier chunks left, so the refused chunk leaves nothing.
    std::error_code ec;
    std::filesystem::resize_file(partPath(upload->storageKey), static_cast<std::uintmax_t>(upload->received),
                                 ec);
    // The claim is released after the cut; the other way round, a new request could already be
    // appending when its bytes are cut off.
    VL_TRY(release());
    return *error;
  }
  // One statement moves the count and the number forward and frees the claim, so no reader sees a
  // half-recorded chunk. If the run ends before it, the written bytes are not counted and the next
  // chunk cuts them off.
  const int recorded = VL_TRY(
      ctx_.db.run("UPDATE drive_uploads SET busy = 0, next_chunk = next_chunk + 1, received = received + ?3 "
                  "WHERE id = ?1 AND owner = ?2",
                  uploadId, owner, static_cast<std::int64_t>(count)));
  // Discarded while the chunk arrived: the chunk went with the upload.
  if (recorded == 0) return uploadNotFound();
  return success();
}

// Lets a client resume: nextChunk is the number to send next, and `received` does not include a
// chunk still arriving.
Result<UploadProgress> DriveUploads::progress(const std::string& owner, const std::string& uploadId) {
  auto upload = VL_TRY(findUpload(ctx_.db, owner, uploadId));
  if (!upload) return uploadNotFound();
  return UploadProgress{uploadId, upload->size, upload->chunkBytes, upload->received, upload->nextChunk};
}

// Works even while a chunk is arriving: that request then finds no row to update and answers that
// the upload is gone.
Result<void> DriveUploads::discard(const std::string& owner, const std::string& uploadId) {
  std::optional<UploadRow> upload;
  {
    auto guard = ctx_.db.lock();
    upload = VL_TRY(findUpload(ctx_.db, owner, uploadId));
    if (!upload) return uploadNotFound();
    VL_TRY(ctx_.db.run("DELETE FROM drive_uploads WHERE id = ?1 AND owner = ?2", uploadId, owner));
  }
  // A failure to delete the file is ignored, because the upload is already gone from the store;
  // the sweep at the next start takes such leftovers.
  std::error_code ec;
  std::filesystem::remove(partPath(upload->storageKey), ec);
  return success();
}

// Ends the upload and gives the new node. Refusals for an unknown or busy upload leave everything
// as it was; later ones lose the upload, and the client has to start again.
Result<Node> DriveUploads::commit(const std::string& owner, const std::string& uploadId,
                                  const std::optional<std::string>& sha256) {
  // Take the upload out of the store first: from here on it ends, as a node or with nothing left.
  std::optional<UploadRow> upload;
  {
    auto guard = ctx_.db.lock();
    upload = VL_TRY(findUpload(ctx_.db, owner, uploadId));
    if (!upload) return uploadNotFound();
    // A request still writing would otherwise change the file while it is being hashed or after it
    // became a blob.
    if (upload->busy) return fail(409, "chunk_in_progress", "A chunk of this upload is still arriving.");
    VL_TRY(ctx_.db.run("DELETE FROM drive_uploads WHERE id = ?1 AND owner = ?2", uploadId, owner));
  }
  const auto part = partPath(upload->storageKey);
  const auto blob = store_.blobPath(upload->storageKey);
  // Whatever refuses the commit leaves no file behind, partial or moved into place.
  auto refuse = [&](const Error& error) -> Result<Node> {
    std::error_code ec;
    std::filesystem::remove(part, ec);
    std::filesystem::remove(blob, ec);
    return error;
  };

  std::error_code ec;
  const auto actual = std::filesystem::file_size(part, ec);
  // Both the recorded count and the real file size must equal the declared size, so a partial file
  // changed or lost on disk is caught as well.
  if (ec || upload->received != upload->size || actual != static_cast<std::uintmax_t>(upload->size)) {
    return refuse(fail(422, "incomplete_upload",
                       "The upload is incomplete: " + std::to_string(upload->received) + " of " +
                           std::to_string(upload->size) + " bytes arrived. Please upload the file again."));
  }
  // A file that cannot be read for its digest cannot be shown to match.
  if (sha256) {
    // Hashing a large file takes time, so it happens before the transaction and does not hold up
    // other users of the store.
    auto digest = fileSha256Hex(part);
    if (!digest || *digest != *sha256)
      return refuse(fail(422, "digest_mismatch", "The file was damaged on the way. Please upload it again."));
  }

  std::filesystem::create_directories(store_.blobDir(), ec);
  if (ec)
    return refuse(unexpectedFailure("cannot create " + store_.blobDir().string() + ": " + ec.message()));
  // Repeats the checks of create(), since the folder, the quota and the names may have changed
  // during the transfer, and keeps them valid until the node is inserted.
  auto committed = ctx_.db.transaction([&]() -> Result<Node> {
    VL_TRY(store_.checkTargetFolder(owner, upload->parentId));
    if (upload->size > VL_TRY(store_.quotaLimit(owner)) - VL_TRY(store_.usedBytes(owner)))
      return quotaExceeded();
    std::string name = upload->name;
    if (upload->copyOnConflict) {
      name = VL_TRY(store_.freeName(owner, upload->parentId, name));
    } else if (VL_TRY(store_.nameTaken(owner, upload->parentId, name))) {
      return nameConflict(name);
    }
    std::error_code moved;
    // The file is moved before the node is inserted, so a stored node has its content in place.
    // The database can't undo the move; if the insert fails, refuse() deletes the blob.
    std::filesystem::rename(part, blob, moved);
    if (moved) return unexpectedFailure("cannot move " + part.string() + " into place: " + moved.message());
    // The values follow the field order of NewFile; the last two are starred and shared. When the
    // client sent no digest, none is stored.
    return store_.insertFile(owner, NewFile{upload->parentId, name, upload->mime, upload->size,
                                            upload->storageKey, upload->device, sha256, false, false});
  });
  if (!committed) return refuse(committed.error());
  return committed;
}

}  // namespace vl::devsuite
