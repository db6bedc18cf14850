#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "context.h"
#include "drive_error.h"
#include "drive_store.h"

namespace vl::devsuite {

// The largest request body the servers read; every chunk must fit in one.
inline constexpr std::int64_t kMaxBodyBytes = 67108864;

// The chunk size announced to clients. A chunk streams to disk as it arrives, so its size costs the
// service no memory, while every chunk costs the client a request and a progress update; in WebKit
// those slow an upload measurably (a 256 MiB file goes in 32 requests at 8 MiB, in 8 at 32 MiB). It
// stays well under the body limit.
inline constexpr std::int64_t kDefaultChunkBytes = 33554432;
static_assert(kDefaultChunkBytes <= kMaxBodyBytes);

// Reads a request body in pieces: calls the receiver for each piece until the body ends or the
// receiver answers false. Answers false when the body could not be read to its end (the client went
// away mid-body).
using BodyReceiver = std::function<bool(const char* data, std::size_t length)>;
using BodyReader = std::function<bool(const BodyReceiver&)>;

struct UploadRequest {
  std::optional<std::string> parentId;
  std::string name;  // already validated
  std::int64_t size = 0;
  std::optional<std::string> mime;
  std::optional<std::string> device;
  bool copyOnConflict = false;
};

struct UploadTicket {
  std::string id;
  std::int64_t chunkBytes = 0;
};

// Where an upload stands: chunks 0 to chunks - 1 are held, `received` bytes in all.
struct UploadProgress {
  std::string id;
  std::int64_t size = 0;
  std::int64_t chunkBytes = 0;
  std::int64_t received = 0;
  std::int64_t chunks = 0;
};

// Chunked uploads. An upload is a row in the store and a partial file under the data directory's
// uploads folder, named by a random storage key; chunks are appended in order as they stream in, and
// the commit checks size and digest before the file becomes a node. Nothing of a refused commit stays.
class DriveUploads {
 public:
  DriveUploads(Context& ctx, DriveStore& store, std::int64_t chunkBytes)
      : ctx_(ctx), store_(store), chunkBytes_(chunkBytes) {}

  Result<UploadTicket> create(const std::string& owner, const UploadRequest& request);

  // Appends chunk `indexText` from `readBody`. `declaredLength` is the request's Content-Length when it
  // has one, so an oversized chunk is refused before it is read. The body is always read to its end,
  // also when the chunk is refused, so the connection stays usable.
  Result<void> receiveChunk(const std::string& owner, const std::string& uploadId,
                            const std::string& indexText, std::optional<std::uint64_t> declaredLength,
                            const BodyReader& readBody);

  // `sha256` is 64 hexadecimal digits, or nullopt when the client sent none.
  Result<Node> commit(const std::string& owner, const std::string& uploadId,
                      const std::optional<std::string>& sha256);

  // The chunks the service holds of one of the owner's uploads, so that a client can go on after a
  // failure from the first chunk missing. Another user's upload is as unknown as one that never was.
  Result<UploadProgress> progress(const std::string& owner, const std::string& uploadId);

  // Gives up one of the owner's uploads: its row and partial file go, so it can never become a node.
  // A chunk arriving meanwhile finds the upload gone and is refused.
  Result<void> discard(const std::string& owner, const std::string& uploadId);

  std::int64_t chunkBytes() const { return chunkBytes_; }

 private:
  std::filesystem::path partPath(const std::string& storageKey) const;

  Context& ctx_;
  DriveStore& store_;
  std::int64_t chunkBytes_;
};

// The SHA-256 of a file as 64 lower-case hexadecimal digits, read in small blocks.
Result<std::string> fileSha256Hex(const std::filesystem::path& file);

// Removes the uploads that began more than settings.uploadMaxAgeSeconds ago and were never committed,
// their partial files with them; an upload whose chunk is arriving right now is left for the next
// sweep. With `atStart` (only before any server listens), it also frees uploads that a run ending
// mid-chunk left marked busy, and removes partial files that no upload names. Gives the number of
// partial files removed.
Result<std::size_t> removeStaleUploads(Context& ctx, bool atStart);

// The chunk size from VL_DEVSUITE_CHUNK_BYTES (tests use small chunks), else kDefaultChunkBytes; also
// the default for a value that is not a whole number from 1 to kMaxBodyBytes, since a larger chunk
// could never arrive in one request.
std::int64_t configuredChunkBytes();

}  // namespace vl::devsuite
