/*
 * Keeps a user's drive as rows of one SQLite table, drive_nodes, where parent_id forms the folder
 * tree and trashed_by marks what is in the Trash. Reads run a SELECT over kColumns, and readNode()
 * turns each row into a Node that the two JSON writers can render. Changes to names, places and
 * Trash state check the current rows and then write within one transaction, so a name found free
 * is still free when it is stored. insertFile() is the exception: it leaves the checks and the
 * transaction to its caller. File contents are not touched here; a row just carries the storage
 * key that names them.
 */
#include "drive_store.h"

#include "crypto.h"
#include "drive_names.h"

namespace vl::devsuite {

namespace {

// readNode() reads these columns by position, so a column added, dropped or moved here needs the
// same change there. The trailing space lets callers append their WHERE directly.
constexpr std::string_view kColumns =
    "SELECT id, owner, parent_id, name, kind, mime, size, storage_key, starred, shared, trashed_by, "
    "created_at, "
    "updated_at FROM drive_nodes ";

// Expects a statement built on kColumns that has just stepped onto a row. Columns that may be NULL
// go through optText(), so a NULL stays nullopt rather than turning into an empty text.
Node readNode(const Statement& st) {
  Node n;
  n.id = st.text(0);
  n.owner = st.text(1);
  n.parentId = st.optText(2);
  n.name = st.text(3);
  n.kind = st.text(4);
  n.mime = st.optText(5);
  n.size = st.int64(6);
  n.storageKey = st.optText(7);
  n.starred = st.int64(8) != 0;
  n.shared = st.int64(9) != 0;
  n.trashedBy = st.optText(10);
  n.createdAt = st.int64(11);
  n.updatedAt = st.int64(12);
  return n;
}

// Descendants of ?1 (itself included), for statements that act on a whole subtree.
constexpr std::string_view kSubtree =
    "WITH RECURSIVE sub(id) AS (SELECT id FROM drive_nodes WHERE id = ?1 AND owner = ?2 "
    "UNION ALL SELECT n.id FROM drive_nodes n JOIN sub ON n.parent_id = sub.id) ";

}  // namespace

// Leaves out owner, storageKey and the id in trashedBy; a reader of the JSON learns just whether
// the node is in the Trash. A key added here must also go into appendNodeJson(), at its sorted
// place, or the two texts differ.
nlohmann::json nodeJson(const Node& n) {
  nlohmann::json j = {{"id", n.id},
                      {"name", n.name},
                      {"kind", n.kind},
                      {"size", n.size},
                      {"createdAt", isoTime(n.createdAt)},
                      {"updatedAt", isoTime(n.updatedAt)},
                      {"starred", n.starred},
                      {"shared", n.shared},
                      {"trashed", n.trashed()}};
  // A missing type or parent is written as null, so both keys are present for every node.
  j["mime"] = n.mime ? nlohmann::json(*n.mime) : nlohmann::json(nullptr);
  j["parentId"] = n.parentId ? nlohmann::json(*n.parentId) : nlohmann::json(nullptr);
  return j;
}

namespace {

// Writes `text` as a quoted JSON string. Quotes, backslashes and control characters are escaped,
// and other bytes are copied as they are, so UTF-8 names pass through unchanged.
void appendJsonString(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    // Where char is signed, a byte such as 0xC3 is negative: it would pass the test for control
    // characters below and give a bad index into `hex`.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// An absent value becomes a bare null, which stays distinct from an empty text, written as two
// quotes.
void appendOptionalString(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    appendJsonString(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

// Each key after the first carries its own leading comma, so a new key goes in as one
// self-contained piece. Text must go through appendJsonString(); numbers and booleans need no
// escaping.
void appendNodeJson(std::string& out, const Node& n) {
  // Keys in the order nlohmann::json writes them (sorted), so that both forms are the same text.
  out += "{\"createdAt\":";
  appendJsonString(out, isoTime(n.createdAt));
  out += ",\"id\":";
  appendJsonString(out, n.id);
  out += ",\"kind\":";
  appendJsonString(out, n.kind);
  out += ",\"mime\":";
  appendOptionalString(out, n.mime);
  out += ",\"name\":";
  appendJsonString(out, n.name);
  out += ",\"parentId\":";
  appendOptionalString(out, n.parentId);
  out += n.shared ? ",\"shared\":true" : ",\"shared\":false";
  out += ",\"size\":" + std::to_string(n.size);
  out += n.starred ? ",\"starred\":true" : ",\"starred\":false";
  out += n.trashed() ? ",\"trashed\":true" : ",\"trashed\":false";
  out += ",\"updatedAt\":";
  appendJsonString(out, isoTime(n.updatedAt));
  out.push_back('}');
}

// The table itself does not enforce unique names within a folder: drive_nodes_name is a plain
// index, so that rule rests on nameTaken() being asked before a write. storage_key is UNIQUE, yet
// many folders can leave it NULL, since SQLite treats NULLs as distinct.
Result<void> migrateDriveStore(Db& db) {
  return migrate(db, "drive",
                 {R"(CREATE TABLE drive_nodes (
                id TEXT PRIMARY KEY,
                owner TEXT NOT NULL,
                parent_id TEXT,
                name TEXT NOT NULL,
                kind TEXT NOT NULL CHECK (kind IN ('folder', 'file')),
                mime TEXT,
                size INTEGER NOT NULL DEFAULT 0,
                storage_key TEXT UNIQUE,
                sha256 TEXT,
                device TEXT,
                starred INTEGER NOT NULL DEFAULT 0,
                shared INTEGER NOT NULL DEFAULT 0,
                trashed_by TEXT,
                trashed_at INTEGER,
                created_at INTEGER NOT NULL,
                updated_at INTEGER NOT NULL);
              CREATE INDEX drive_nodes_parent ON drive_nodes (owner, parent_id);
              CREATE INDEX drive_nodes_trash ON drive_nodes (owner, trashed_by);
              CREATE TABLE drive_quota (owner TEXT PRIMARY KEY, limit_bytes INTEGER NOT NULL);
              CREATE TABLE drive_uploads (
                id TEXT PRIMARY KEY,
                owner TEXT NOT NULL,
                parent_id TEXT,
                name TEXT NOT NULL,
                mime TEXT,
                device TEXT,
                size INTEGER NOT NULL,
                on_conflict TEXT NOT NULL,
                chunk_bytes INTEGER NOT NULL,
                next_chunk INTEGER NOT NULL DEFAULT 0,
                received INTEGER NOT NULL DEFAULT 0,
                busy INTEGER NOT NULL DEFAULT 0,
                storage_key TEXT NOT NULL UNIQUE,
                created_at INTEGER NOT NULL);
              CREATE TABLE handoff_codes (
                code_hash TEXT PRIMARY KEY,
                user_id TEXT NOT NULL,
                expires_at INTEGER NOT NULL);)",
                  // Name checks look up one folder's live names; without this index each check reads every
                  // sibling, which makes filling a large folder quadratic.
                  "CREATE INDEX drive_nodes_name ON drive_nodes (owner, parent_id, name COLLATE NOCASE);"});
}

// Runs kColumns with the owner condition in front of `sqlTail`. The tail is joined with AND, so a
// tail with a bare OR would reach other owners' rows and needs parentheses. It is pasted in as SQL
// and must come from the code; text from a user belongs in `arg`, which is bound as ?2.
Result<std::vector<Node>> DriveStore::query(std::string_view sqlTail, const std::string& owner,
                                            const std::string& arg) {
  std::string sql(kColumns);
  sql += "WHERE owner = ?1 AND ";
  sql += sqlTail;
  // SQLite refuses to bind a parameter the statement does not have, so `arg` is passed only when
  // the tail mentions ?2.
  auto st = VL_TRY(sql.find("?2") != std::string::npos ? ctx_.db.prepare(sql, owner, arg)
                                                       : ctx_.db.prepare(sql, owner));
  std::vector<Node> out;
  while (VL_TRY(st.step())) out.push_back(readNode(st));
  return out;
}

// The id is the primary key, so there is at most one row. Nodes in the Trash are found too;
// callers for whom that matters test trashed() themselves.
Result<std::optional<Node>> DriveStore::find(const std::string& owner, const std::string& id) {
  auto rows = VL_TRY(query("id = ?2", owner, id));
  if (rows.empty()) return std::optional<Node>();
  return std::optional(std::move(rows.front()));
}

Result<Node> DriveStore::get(const std::string& owner, const std::string& id) {
  auto node = VL_TRY(find(owner, id));
  if (!node) return notFound();
  return std::move(*node);
}

// An id that belongs to a file, to another user or to nothing gets the same answer. Callers that
// write afterwards run this in the same transaction, so the folder can't go to the Trash in
// between.
Result<void> DriveStore::checkTargetFolder(const std::string& owner,
                                           const std::optional<std::string>& parentId) {
  if (!parentId) return success();
  auto folder = VL_TRY(find(owner, *parentId));
  if (!folder || !folder->isFolder()) return folderNotFound();
  if (folder->trashed())
    return fail(409, "folder_in_trash", "This folder is in the Trash. Put it back first.");
  return success();
}

Result<std::vector<Node>> DriveStore::list(const std::string& owner,
                                           const std::optional<std::string>& parentId) {
  if (!parentId) return query("parent_id IS NULL AND trashed_by IS NULL", owner);
  auto folder = VL_TRY(find(owner, *parentId));
  if (!folder || !folder->isFolder()) return folderNotFound();
  // IS, unlike =, also matches NULL with NULL, so one statement serves both states. For a live
  // folder ?3 is NULL and live children are listed. If folder B went to the Trash with A, ?3 is
  // A's id: children taken along with A appear, while one trashed earlier on its own does not.
  auto st = VL_TRY(
      ctx_.db.prepare(std::string(kColumns) + "WHERE owner = ?1 AND parent_id = ?2 AND trashed_by IS ?3",
                      owner, *parentId, folder->trashedBy));
  std::vector<Node> out;
  while (VL_TRY(st.step())) out.push_back(readNode(st));
  return out;
}

// Climbs from the folder to the top level and puts each step in front, so the result starts with
// the outermost folder. For c inside b inside a the chain grows as c, then b c, then a b c. An
// unknown id gives an empty path, not a refusal.
Result<std::vector<PathEntry>> DriveStore::pathTo(const std::string& owner, const std::string& folderId) {
  std::vector<PathEntry> chain;
  std::optional<std::string> cursor = folderId;
  // The depth bound guards against a cycle, which the move rules never let arise.
  for (int depth = 0; cursor && depth < 1000; ++depth) {
    auto node = VL_TRY(find(owner, *cursor));
    if (!node) break;
    chain.insert(chain.begin(), {node->id, node->name});
    cursor = node->parentId;
  }
  return chain;
}

// Files with the same updated_at are ordered by rowid, which keeps the order stable between calls.
Result<std::vector<Node>> DriveStore::recent(const std::string& owner) {
  return query("kind = 'file' AND trashed_by IS NULL ORDER BY updated_at DESC, rowid DESC LIMIT 50", owner);
}

Result<std::vector<Node>> DriveStore::starred(const std::string& owner) {
  return query("starred = 1 AND trashed_by IS NULL ORDER BY name COLLATE NOCASE", owner);
}

Result<std::vector<Node>> DriveStore::shared(const std::string& owner) {
  return query("shared = 1 AND trashed_by IS NULL ORDER BY name COLLATE NOCASE", owner);
}

// Only a node that was trashed itself carries its own id in trashed_by. What went along with a
// folder is left out here and is reached by listing that folder.
Result<std::vector<Node>> DriveStore::trash(const std::string& owner) {
  return query("trashed_by = id ORDER BY trashed_at DESC, rowid DESC", owner);
}

Result<std::vector<Node>> DriveStore::search(const std::string& owner, const std::string& text) {
  // instr() finds an empty text in every name, so without this an empty search would return the
  // drive's first 200 items.
  if (text.empty()) return std::vector<Node>();
  // instr() compares the text as it is, so "%" and "_" match only themselves; lower() folds ASCII.
  return query(
      "trashed_by IS NULL AND instr(lower(name), lower(?2)) > 0 ORDER BY name COLLATE NOCASE LIMIT 200",
      owner, text);
}

// Files in the Trash still count, as the condition does not look at trashed_by; uploads not yet
// committed do not. SUM over no rows is NULL, which COALESCE turns into 0 for an empty drive.
Result<std::int64_t> DriveStore::usedBytes(const std::string& owner) {
  auto st = VL_TRY(ctx_.db.prepare(
      "SELECT COALESCE(SUM(size), 0) FROM drive_nodes WHERE owner = ?1 AND kind = 'file'", owner));
  VL_TRY(st.step());
  return st.int64(0);
}

// A user without a row in drive_quota has the default limit, so nothing needs to be stored for new
// users.
Result<std::int64_t> DriveStore::quotaLimit(const std::string& owner) {
  auto st = VL_TRY(ctx_.db.prepare("SELECT limit_bytes FROM drive_quota WHERE owner = ?1", owner));
  return VL_TRY(st.step()) ? st.int64(0) : kDefaultQuotaBytes;
}

// Inserts or replaces the user's one row. The limit may be set below what is already used:
// existing files stay, and new uploads are refused because the room left is negative.
Result<void> DriveStore::setQuotaLimit(const std::string& owner, std::int64_t bytes) {
  VL_TRY(
      ctx_.db.run("INSERT INTO drive_quota (owner, limit_bytes) VALUES (?1, ?2) "
                  "ON CONFLICT (owner) DO UPDATE SET limit_bytes = excluded.limit_bytes",
                  owner, bytes));
  return success();
}

// `parent_id IS ?2` also matches the top level, where both sides are NULL. The comparison ignores
// ASCII case, so "Report" and "report" clash, and it names the collation of drive_nodes_name so
// that the index can serve it. Items in the Trash do not hold on to their names.
Result<bool> DriveStore::nameTaken(const std::string& owner, const std::optional<std::string>& parentId,
                                   const std::string& name, const std::string& exceptId) {
  auto st = VL_TRY(ctx_.db.prepare(
      "SELECT 1 FROM drive_nodes WHERE owner = ?1 AND parent_id IS ?2 AND name = ?3 COLLATE NOCASE "
      "AND trashed_by IS NULL AND id != ?4 LIMIT 1",
      owner, parentId, name, exceptId));
  return st.step();
}

// Tries the name, then conflict copies numbered from 1 upwards until one is free. The answer holds
// only until someone else writes, so call it in the transaction that stores the name.
Result<std::string> DriveStore::freeName(const std::string& owner, const std::optional<std::string>& parentId,
                                         const std::string& name) {
  if (!VL_TRY(nameTaken(owner, parentId, name))) return name;
  for (int n = 1;; ++n) {
    auto candidate = conflictCopyName(name, n);
    if (!VL_TRY(nameTaken(owner, parentId, candidate))) return candidate;
  }
}

// The target check, the name check and the insert share one transaction; otherwise two requests
// could both find the name free and create it twice.
Result<Node> DriveStore::createFolder(const std::string& owner, const std::optional<std::string>& parentId,
                                      const std::string& name) {
  return ctx_.db.transaction([&]() -> Result<Node> {
    VL_TRY(checkTargetFolder(owner, parentId));
    if (VL_TRY(nameTaken(owner, parentId, name))) return nameConflict(name);
    const auto id = randomToken(16);
    const auto now = ctx_.now();
    // The columns not named here take their defaults: size 0, not starred, not shared, not in the
    // Trash. ?5 is used twice, so both times start out equal.
    VL_TRY(
        ctx_.db.run("INSERT INTO drive_nodes (id, owner, parent_id, name, kind, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, ?4, 'folder', ?5, ?5)",
                    id, owner, parentId, name, now));
    return get(owner, id);
  });
}

// Checks neither the folder, the quota nor the name. The caller does so in the same transaction,
// and the content should be in place under storageKey by the time the row becomes visible.
Result<Node> DriveStore::insertFile(const std::string& owner, const NewFile& f) {
  const auto id = randomToken(16);
  const auto now = ctx_.now();
  VL_TRY(ctx_.db.run(
      "INSERT INTO drive_nodes (id, owner, parent_id, name, kind, mime, size, storage_key, sha256, device, "
      "starred, shared, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 'file', ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)",
      id, owner, f.parentId, f.name, f.mime, f.size, f.storageKey, f.sha256, f.device, f.starred ? 1 : 0,
      f.shared ? 1 : 0, now));
  return get(owner, id);
}

Result<Node> DriveStore::rename(const std::string& owner, const std::string& id, const std::string& name) {
  return ctx_.db.transaction([&]() -> Result<Node> {
    auto node = VL_TRY(get(owner, id));
    if (node.trashed())
      return fail(409, "in_trash", "Items in the Trash can't be renamed. Put it back first.");
    // Passing the node's own id leaves it out of the check, so changing just the case, "report" to
    // "Report", is not a conflict with itself.
    if (VL_TRY(nameTaken(owner, node.parentId, name, id))) return nameConflict(name);
    VL_TRY(ctx_.db.run("UPDATE drive_nodes SET name = ?1, updated_at = ?2 WHERE id = ?3 AND owner = ?4", name,
                       ctx_.now(), id, owner));
    return get(owner, id);
  });
}

Result<bool> DriveStore::isInside(const std::string& owner, const std::string& folderId,
                                  const std::string& nodeId) {
  // Walks up from folderId; true when nodeId is folderId itself or one of its ancestors.
  std::optional<std::string> cursor = folderId;
  // The same depth bound as in pathTo() keeps the walk finite.
  for (int depth = 0; cursor && depth < 1000; ++depth) {
    if (*cursor == nodeId) return true;
    auto node = VL_TRY(find(owner, *cursor));
    if (!node) return false;
    cursor = node->parentId;
  }
  return false;
}

// A move changes one row; descendants follow because they refer to their parent by id.
Result<Node> DriveStore::move(const std::string& owner, const std::string& id,
                              const std::optional<std::string>& parentId) {
  return ctx_.db.transaction([&]() -> Result<Node> {
    auto node = VL_TRY(get(owner, id));
    if (node.trashed()) return fail(409, "in_trash", "Items in the Trash can't be moved. Put it back first.");
    VL_TRY(checkTargetFolder(owner, parentId));
    // Without this check the folder would become its own ancestor and its subtree would be cut off
    // from the top level. Moving A into C, where C is in B and B in A, walks C, B, A and is
    // refused on reaching A. Files have no children, so the walk is skipped for them.
    if (parentId && node.isFolder() && VL_TRY(isInside(owner, *parentId, id)))
      return fail(422, "move_into_itself", "A folder can't be moved into itself or one of its folders.");
    // Moving an item to where it already is succeeds without a write, so updated_at stays as it
    // was.
    if (node.parentId == parentId) return node;
    if (VL_TRY(nameTaken(owner, parentId, node.name, id))) return nameConflict(node.name);
    VL_TRY(ctx_.db.run("UPDATE drive_nodes SET parent_id = ?1, updated_at = ?2 WHERE id = ?3 AND owner = ?4",
                       parentId, ctx_.now(), id, owner));
    return get(owner, id);
  });
}

Result<void> DriveStore::moveToTrash(const std::string& owner, const std::string& id) {
  return ctx_.db.transaction([&]() -> Result<void> {
    auto node = VL_TRY(get(owner, id));
    // Trashing an item twice succeeds and changes nothing. An item that went along with a folder
    // keeps that folder's mark and does not become a Trash entry of its own.
    if (node.trashed()) return success();
    // Everything below that is not already in the Trash goes with the node and comes back with it;
    // items trashed earlier on their own stay separate.
    VL_TRY(ctx_.db.run(std::string(kSubtree) + "UPDATE drive_nodes SET trashed_by = ?3, trashed_at = ?4 "
                                               "WHERE id IN (SELECT id FROM sub) AND trashed_by IS NULL",
                       id, owner, id, ctx_.now()));
    return success();
  });
}

// Brings back a node and whatever went to the Trash with it. It chooses a live parent and a free
// name first, and then clears the Trash marks.
Result<Node> DriveStore::restore(const std::string& owner, const std::string& id) {
  return ctx_.db.transaction([&]() -> Result<Node> {
    auto node = VL_TRY(get(owner, id));
    if (!node.trashed()) return node;
    // Restoring only this item would put a live node under a folder that is still in the Trash,
    // where the listings would not show it.
    if (*node.trashedBy != id) {
      return fail(409, "inside_trashed_folder",
                  "This item is in a folder in the Trash. Put back the folder instead.");
    }
    // The original folder may have gone to the Trash since; the item then comes back at the top level.
    std::optional<std::string> parentId = node.parentId;
    if (parentId) {
      auto parent = VL_TRY(find(owner, *parentId));
      if (!parent || parent->trashed()) parentId.reset();
    }
    // Another item may have taken the name meanwhile. This has to run while the node is still
    // marked as trashed: once live, it would find its own name taken and come back as a copy.
    const auto name = VL_TRY(freeName(owner, parentId, node.name));
    // updated_at is left alone, so a restored file does not jump to the front of the recent list.
    VL_TRY(ctx_.db.run("UPDATE drive_nodes SET parent_id = ?1, name = ?2 WHERE id = ?3 AND owner = ?4",
                       parentId, name, id, owner));
    // Clears the whole group by its mark. Descendants trashed earlier on their own carry their own
    // ids and stay in the Trash.
    VL_TRY(ctx_.db.run(
        "UPDATE drive_nodes SET trashed_by = NULL, trashed_at = NULL WHERE owner = ?1 AND trashed_by = ?2",
        owner, id));
    return get(owner, id);
  });
}

// The number of changed rows tells whether the node exists, which saves a lookup beforehand.
// Starring leaves updated_at alone and also works on items in the Trash.
Result<Node> DriveStore::star(const std::string& owner, const std::string& id, bool starred) {
  if (VL_TRY(ctx_.db.run("UPDATE drive_nodes SET starred = ?1 WHERE id = ?2 AND owner = ?3", starred ? 1 : 0,
                         id, owner)) == 0) {
    return notFound();
  }
  return get(owner, id);
}

// Unlike star(), this does not look at the number of changed rows: an unknown id changes nothing
// and still succeeds.
Result<void> DriveStore::setShared(const std::string& owner, const std::string& id, bool shared) {
  VL_TRY(ctx_.db.run("UPDATE drive_nodes SET shared = ?1 WHERE id = ?2 AND owner = ?3", shared ? 1 : 0, id,
                     owner));
  return success();
}

// Counts items in the Trash too, so a user who has trashed everything still has nodes.
Result<bool> DriveStore::hasNodes(const std::string& owner) {
  auto st = VL_TRY(ctx_.db.prepare("SELECT 1 FROM drive_nodes WHERE owner = ?1 LIMIT 1", owner));
  return st.step();
}

}  // namespace vl::devsuite
