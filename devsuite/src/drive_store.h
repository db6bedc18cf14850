#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "context.h"
#include "drive_error.h"

namespace vl::devsuite {

// One file or folder. Every query is scoped by owner: a node of another user is never found, so it
// answers exactly like a missing one.
struct Node {
  std::string id;
  std::string owner;
  std::optional<std::string> parentId;  // nullopt at the top level
  std::string name;
  std::string kind;  // "folder" or "file"
  std::optional<std::string> mime;
  std::int64_t size = 0;
  std::optional<std::string> storageKey;  // the blob's file name; files only
  bool starred = false;
  bool shared = false;
  // The node whose move to the Trash took this one along: its own id when it was trashed itself, a
  // folder's id when it went with that folder, nullopt when it is not in the Trash.
  std::optional<std::string> trashedBy;
  std::int64_t createdAt = 0;
  std::int64_t updatedAt = 0;

  bool isFolder() const { return kind == "folder"; }
  bool trashed() const { return trashedBy.has_value(); }
};

nlohmann::json nodeJson(const Node& node);

// Appends exactly nodeJson(node).dump() to `out` without building a JSON object first: listings of
// thousands of nodes spend most of their time there otherwise.
void appendNodeJson(std::string& out, const Node& node);

struct PathEntry {
  std::string id;
  std::string name;
};

// What a new file needs when an upload is committed.
struct NewFile {
  std::optional<std::string> parentId;
  std::string name;
  std::optional<std::string> mime;
  std::int64_t size = 0;
  std::string storageKey;
  std::optional<std::string> device;
  std::optional<std::string> sha256;
  bool starred = false;
  bool shared = false;
};

inline constexpr std::int64_t kDefaultQuotaBytes = 15LL * 1024 * 1024 * 1024;

// The drive's metadata in the devsuite store. Contents are files named by storage key under blobDir().
// Every operation gives its result or a refusal of the drive (drive_error.h); a failure of the store
// itself is an unexpectedFailure.
class DriveStore {
 public:
  explicit DriveStore(Context& ctx) : ctx_(ctx) {}

  std::filesystem::path blobDir() const { return ctx_.dataDir / "blobs"; }
  std::filesystem::path uploadDir() const { return ctx_.dataDir / "uploads"; }
  std::filesystem::path blobPath(const std::string& storageKey) const { return blobDir() / storageKey; }

  Result<std::optional<Node>> find(const std::string& owner, const std::string& id);
  // The same, refusing a node that is not there with notFound().
  Result<Node> get(const std::string& owner, const std::string& id);

  // The folder new items go into: the top level for nullopt, else the owner's folder that is not in
  // the Trash.
  Result<void> checkTargetFolder(const std::string& owner, const std::optional<std::string>& parentId);

  // Direct children of a folder (nullopt: the top level) that share the folder's Trash state, so a
  // folder in the Trash still shows what went there with it.
  Result<std::vector<Node>> list(const std::string& owner, const std::optional<std::string>& parentId);
  Result<std::vector<PathEntry>> pathTo(const std::string& owner, const std::string& folderId);

  Result<std::vector<Node>> recent(const std::string& owner);
  Result<std::vector<Node>> starred(const std::string& owner);
  Result<std::vector<Node>> shared(const std::string& owner);
  Result<std::vector<Node>> trash(const std::string& owner);
  Result<std::vector<Node>> search(const std::string& owner, const std::string& text);

  Result<std::int64_t> usedBytes(const std::string& owner);
  Result<std::int64_t> quotaLimit(const std::string& owner);
  Result<void> setQuotaLimit(const std::string& owner, std::int64_t bytes);

  // A name free among the live items of the folder: the name itself, or its first free conflict copy.
  Result<std::string> freeName(const std::string& owner, const std::optional<std::string>& parentId,
                               const std::string& name);
  Result<bool> nameTaken(const std::string& owner, const std::optional<std::string>& parentId,
                         const std::string& name, const std::string& exceptId = "");

  Result<Node> createFolder(const std::string& owner, const std::optional<std::string>& parentId,
                            const std::string& name);
  // Inserts a committed file; the name must already be free (see freeName).
  Result<Node> insertFile(const std::string& owner, const NewFile& file);

  Result<Node> rename(const std::string& owner, const std::string& id, const std::string& name);
  Result<Node> move(const std::string& owner, const std::string& id,
                    const std::optional<std::string>& parentId);
  Result<void> moveToTrash(const std::string& owner, const std::string& id);
  Result<Node> restore(const std::string& owner, const std::string& id);
  Result<Node> star(const std::string& owner, const std::string& id, bool starred);
  // Marks a node as shared (the demo drive uses it; the page has no sharing operation).
  Result<void> setShared(const std::string& owner, const std::string& id, bool shared);
  Result<bool> hasNodes(const std::string& owner);

 private:
  Result<std::vector<Node>> query(std::string_view sqlTail, const std::string& owner,
                                  const std::string& arg = "");
  Result<bool> isInside(const std::string& owner, const std::string& folderId, const std::string& nodeId);

  Context& ctx_;
};

Result<void> migrateDriveStore(Db& db);

}  // namespace vl::devsuite
