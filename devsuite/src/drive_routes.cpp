/*
 * Serves the drive's HTTP API: handlers check the request, call the store, the uploads or the
 * content sender, and give back JSON text or a refusal. Most of them run inside withUser, so they
 * start with a signed-in user and pass that user's id to each store or upload call. Downloads and
 * chunk uploads sign the user in themselves, because one streams its answer and the other its
 * body. One Drive object, created at registration, is shared by the routes, and the catch-all
 * routes must be registered last.
 */
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "chunk_gate.h"
#include "drive.h"
#include "drive_content.h"
#include "drive_http.h"
#include "drive_names.h"
#include "drive_store.h"
#include "drive_upload.h"
#include "handoff.h"

namespace vl::devsuite {

namespace {

using httplib::Request;
using httplib::Response;

// Ids are random base64url texts; anything else cannot name a node, so it is answered at once.
bool plausibleId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (unsigned char c : id) {
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

// {"items":[...]} for a list of nodes, optionally followed by more members written as JSON text.
std::string itemsBody(const std::vector<Node>& nodes, const std::string& more = "") {
  std::string out = "{\"items\":[";
  // 300 bytes a node is an estimate that saves regrowing the text for long listings; a longer node
  // still fits, since the string grows as needed.
  out.reserve(nodes.size() * 300 + more.size() + 16);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i) out.push_back(',');
    appendNodeJson(out, nodes[i]);
  }
  // The extra members go in as they are, so they must start with a comma and be valid JSON, as in
  // ,"path":[].
  out += "]" + more + "}";
  return out;
}

std::string nodeBody(const Node& node) { return nlohmann::json{{"node", nodeJson(node)}}.dump(); }

Result<std::string> nodeId(const Request& req) {
  // Group 0 is the whole path and group 1 the first part in parentheses, so a route that uses this
  // must capture the node id first.
  auto id = req.matches[1].str();
  if (!plausibleId(id)) return notFound();
  return id;
}

Result<std::string> uploadId(const Request& req) {
  auto id = req.matches[1].str();
  if (!plausibleId(id)) return uploadNotFound();
  return id;
}

// A name field of a request body, checked as a node name.
Result<std::string> nameField(const nlohmann::json& body) {
  auto field = body.find("name");
  if (field == body.end() || !field->is_string()) return invalidName();
  return validateName(field->get<std::string>());
}

// The request's Content-Length as the server read it; nothing when it is not a number.
std::optional<std::uint64_t> declaredLength(const Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const auto text = req.get_header_value("Content-Length");
  // strtoull as the server reads the header, so both take the same number from the same text.
  errno = 0;
  char* end = nullptr;
  const auto value = std::strtoull(text.c_str(), &end, 10);
  // An end pointer that hasn't moved means there was no digit to read, and ERANGE means the number
  // doesn't fit 64 bits; both count as no declared length.
  if (end == text.c_str() || errno == ERANGE) return std::nullopt;
  return value;
}

// Reads the fields in a fixed order and stops at the first refusal, so a body with several errors
// reports just one. Absent optional fields leave the defaults of UploadRequest in place.
Result<UploadRequest> readUploadRequest(const nlohmann::json& body) {
  UploadRequest r;
  r.parentId = VL_TRY(optionalIdField(body, "parentId"));
  r.name = VL_TRY(nameField(body));
  // 1.5 and "12" aren't JSON integers and are refused; 0 is allowed, for an empty file. An integer
  // of 2^63 or more turns negative as int64_t and is refused too.
  if (!body.contains("size") || !body["size"].is_number_integer() || body["size"].get<std::int64_t>() < 0)
    return fail(400, "invalid_size", "The file's size must be a whole number of bytes.");
  r.size = body["size"].get<std::int64_t>();
  if (body.contains("mime") && !body["mime"].is_null()) {
    const auto invalidMime = fail(400, "invalid_mime", "The file's media type isn't valid.");
    if (!body["mime"].is_string()) return invalidMime;
    const auto mime = body["mime"].get<std::string>();
    // safeContentType gives back a type it accepts unchanged, so a difference means it was
    // refused. An empty text counts as no type.
    if (!mime.empty() && safeContentType(mime) != mime) return invalidMime;
    if (!mime.empty()) r.mime = mime;
  }
  if (body.contains("device") && body["device"].is_string()) {
    const auto device = body["device"].get<std::string>();
    // Unlike a bad name or media type, a device that is no text or fails the name check is left
    // out, and the upload goes on without it.
    if (auto valid = validateName(device); valid.ok()) r.device = valid.value();
  }
  if (body.contains("onConflict") && !body["onConflict"].is_null()) {
    const auto& mode = body["onConflict"];
    if (!mode.is_string() || (mode != "copy" && mode != "fail"))
      return fail(400, "bad_conflict_mode", "\"onConflict\" must be \"copy\" or \"fail\".");
    r.copyOnConflict = mode == "copy";
  }
  return r;
}

// A commit's "sha256": 64 hexadecimal digits in either case, or null; nothing when absent or null.
Result<std::optional<std::string>> digestField(const nlohmann::json& body) {
  auto field = body.find("sha256");
  if (field == body.end() || field->is_null()) return std::optional<std::string>();
  std::string text = field->is_string() ? field->get<std::string>() : "";
  bool hex = text.size() == 64;
  for (auto& c : text) {
    // Lower case gives the commit one form of the digest, whichever case the client sent.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    hex = hex && std::isxdigit(static_cast<unsigned char>(c)) != 0;
  }
  if (!hex) return fail(400, "bad_digest", "\"sha256\" must be 64 hexadecimal digits or null.");
  return std::optional(std::move(text));
}

// Holds the state the routes share, with a method for each kind of request. The Context is held by
// reference and must outlive this object. Members are built in the order they are declared, and
// uploads is built with store, so store must stay above it.
struct Drive {
  Context& ctx;
  DriveStore store;
  DriveUploads uploads;
  ChunkGate gate;

  explicit Drive(Context& c)
      : ctx(c), store(c), uploads(c, store, configuredChunkBytes()), gate(configuredHeldChunk()) {}

  void list(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      std::optional<std::string> parent;
      if (auto text = req.get_param_value("parent"); !text.empty()) parent = text;
      if (parent && !plausibleId(*parent)) return folderNotFound();
      auto items = VL_TRY(store.list(user.id, parent));
      auto path = nlohmann::json::array();
      if (parent) {
        for (const auto& entry : VL_TRY(store.pathTo(user.id, *parent)))
          path.push_back({{"id", entry.id}, {"name", entry.name}});
      }
      return itemsBody(items, ",\"path\":" + path.dump());
    });
  }

  void section(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto name = req.matches[1].str();
      // The last branch takes the trash without comparing the name, because the route matches only
      // these four words. A fifth word there needs a branch here, or it would list the trash.
      auto items = VL_TRY(name == "recent"    ? store.recent(user.id)
                          : name == "starred" ? store.starred(user.id)
                          : name == "shared"  ? store.shared(user.id)
                                              : store.trash(user.id));
      return itemsBody(items);
    });
  }

  void search(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto items = VL_TRY(store.search(user.id, req.get_param_value("q")));
      return itemsBody(items);
    });
  }

  void quota(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto used = VL_TRY(store.usedBytes(user.id));
      const auto limit = VL_TRY(store.quotaLimit(user.id));
      return nlohmann::json{{"used", used}, {"limit", limit}}.dump();
    });
  }

  void createFolder(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto body = VL_TRY(jsonObjectBody(req));
      const auto parent = VL_TRY(optionalIdField(body, "parentId"));
      const auto name = VL_TRY(nameField(body));
      return nodeBody(VL_TRY(store.createFolder(user.id, parent, name)));
    });
  }

  void patchNode(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto id = VL_TRY(nodeId(req));
      const auto fields = VL_TRY(jsonObjectBody(req));
      // Presence decides, not the value: {"parentId":null} is a move to the top level, not a
      // missing field.
      const bool renaming = fields.contains("name");
      const bool moving = fields.contains("parentId");
      // One change a request, so that a refused half never leaves the other half done.
      if (renaming == moving) return fail(400, "bad_request", "Send either a name or a parentId.");
      if (moving) {
        const auto parent = VL_TRY(optionalIdField(fields, "parentId"));
        return nodeBody(VL_TRY(store.move(user.id, id, parent)));
      }
      const auto name = VL_TRY(nameField(fields));
      return nodeBody(VL_TRY(store.rename(user.id, id, name)));
    });
  }

  void nodeAction(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto id = VL_TRY(nodeId(req));
      const auto action = req.matches[2].str();
      // The route allows just trash, restore and star, so what is left after the first two is
      // star, the one that needs a body.
      if (action == "trash") {
        VL_TRY(store.moveToTrash(user.id, id));
        return nlohmann::json::object().dump();
      }
      if (action == "restore") return nodeBody(VL_TRY(store.restore(user.id, id)));
      const auto body = VL_TRY(jsonObjectBody(req));
      auto starred = body.find("starred");
      if (starred == body.end() || !starred->is_boolean())
        return fail(400, "bad_request", "\"starred\" must be true or false.");
      return nodeBody(VL_TRY(store.star(user.id, id, starred->get<bool>())));
    });
  }

  void content(const Request& req, Response& res) {
    // This doesn't use withUser, whose answer is a complete JSON text: sendNodeContent fills the
    // response itself and may stream from the file. Only a refusal still needs a body here, and
    // headers already set for it, such as the Content-Range of a 416, stay.
    auto sent = [&]() -> Result<void> {
      const auto user = VL_TRY(signedInUser(req, res, ctx));
      const auto node = VL_TRY(store.get(user.id, VL_TRY(nodeId(req))));
      return sendNodeContent(req, res, store, node);
    }();
    if (!sent) sendDriveError(res, sent.error());
  }

  void createUpload(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto upload = VL_TRY(readUploadRequest(VL_TRY(jsonObjectBody(req))));
      const auto ticket = VL_TRY(uploads.create(user.id, upload));
      return nlohmann::json{{"id", ticket.id}, {"chunkBytes", ticket.chunkBytes}}.dump();
    });
  }

  void putChunk(const Request& req, Response& res, const httplib::ContentReader& reader) {
    BodyReader readBody = [&](const BodyReceiver& receiver) { return reader(receiver); };
    auto answer = [&]() -> DriveAnswer {
      // Both are kept as results instead of leaving through VL_TRY, because the body must be read
      // before a refusal goes out.
      auto user = signedInUser(req, res, ctx);
      auto id = uploadId(req);
      // Refused before the chunk is looked at: the body is read all the same, so the connection stays usable.
      if (!user || !id) {
        // Returning true asks for more, so the pieces are dropped until the body ends. When both
        // checks fail, the sign-in refusal is the one sent.
        readBody([](const char*, std::size_t) { return true; });
        return user ? id.error() : user.error();
      }
      VL_TRY(uploads.receiveChunk(user->id, *id, req.matches[2].str(), declaredLength(req), readBody));
      // The chunk is stored; only its answer waits, as it would behind a slow network.
      gate.pass(req.matches[2].str());
      return nlohmann::json::object().dump();
    }();
    sendDriveAnswer(res, answer);
  }

  void uploadProgress(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto p = VL_TRY(uploads.progress(user.id, VL_TRY(uploadId(req))));
      auto chunks = nlohmann::json::array();
      // The count stands for the chunks from 0 on without gaps: 3 gives [0,1,2].
      for (std::int64_t i = 0; i < p.chunks; ++i) chunks.push_back(i);
      return nlohmann::json{{"id", p.id},
                            {"size", p.size},
                            {"chunkBytes", p.chunkBytes},
                            {"received", p.received},
                            {"chunks", chunks}}
          .dump();
    });
  }

  void discardUpload(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      VL_TRY(uploads.discard(user.id, VL_TRY(uploadId(req))));
      return nlohmann::json::object().dump();
    });
  }

  void commit(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) -> DriveAnswer {
      const auto id = VL_TRY(uploadId(req));
      const auto sha = VL_TRY(digestField(VL_TRY(jsonObjectBody(req))));
      // The result is kept whole so that a refused commit skips the gate and is answered without
      // waiting.
      auto committed = uploads.commit(user.id, id, sha);
      // The node is stored; only the answer waits (a test switch, as for chunks).
      if (committed) gate.pass(ChunkGate::kCommit);
      return nodeBody(VL_TRY(std::move(committed)));
    });
  }
};

}  // namespace

Result<void> migrateDrive(Db& db) { return migrateDriveStore(db); }

void registerDriveRoutes(Servers& servers, Context& ctx) {
  // The routes share one Drive for the life of the server, which ends with the process.
  auto drive = std::make_shared<Drive>(ctx);
  auto& site = servers.site;
  const std::string api = "/api/drive/v1";
  // Matches one path segment, without a slash; the finer check of an id is left to nodeId and
  // uploadId. It also captures the chunk part of an upload path, which receiveChunk gets as text.
  const std::string id = "([^/]+)";

  site.Get(api + "/list", [drive](const Request& q, Response& s) { drive->list(q, s); });
  site.Get(api + "/(recent|starred|shared|trash)",
           [drive](const Request& q, Response& s) { drive->section(q, s); });
  site.Get(api + "/search", [drive](const Request& q, Response& s) { drive->search(q, s); });
  site.Get(api + "/quota", [drive](const Request& q, Response& s) { drive->quota(q, s); });
  site.Post(api + "/folders", [drive](const Request& q, Response& s) { drive->createFolder(q, s); });
  site.Patch(api + "/nodes/" + id, [drive](const Request& q, Response& s) { drive->patchNode(q, s); });
  site.Post(api + "/nodes/" + id + "/(trash|restore|star)",
            [drive](const Request& q, Response& s) { drive->nodeAction(q, s); });
  site.Get(api + "/nodes/" + id + "/content",
           [drive](const Request& q, Response& s) { drive->content(q, s); });
  site.Post(api + "/uploads", [drive](const Request& q, Response& s) { drive->createUpload(q, s); });
  // A handler with a ContentReader gets the body as a stream; with the plain form the server would
  // read it into memory first.
  site.Put(
      api + "/uploads/" + id + "/chunks/" + id,
      [drive](const Request& q, Response& s, const httplib::ContentReader& r) { drive->putChunk(q, s, r); });
  site.Post(api + "/uploads/" + id + "/commit",
            [drive](const Request& q, Response& s) { drive->commit(q, s); });
  site.Get(api + "/uploads/" + id, [drive](const Request& q, Response& s) { drive->uploadProgress(q, s); });
  site.Delete(api + "/uploads/" + id, [drive](const Request& q, Response& s) { drive->discardUpload(q, s); });

  // Test switch (VL_DEVSUITE_HOLD_CHUNK): each call lets one held chunk or commit answer go.
  if (drive->gate.enabled()) {
    site.Post(api + "/__release-chunk", [drive](const Request&, Response& s) {
      drive->gate.release();
      sendDriveJson(s, nlohmann::json::object());
    });
  }

  registerHandoffRoutes(servers, ctx);

  // Preflight for a page on another origin; in the dev profile the page is same-origin and never asks.
  site.Options(R"(/api/(drive/v1/.*|account/handoff))", [&ctx](const Request& req, Response& res) {
    answerPreflight(req, res, ctx.settings, kApiCors);
  });

  // Everything else under the drive's path is an unknown operation, answered in the drive's own form.
  auto unknown = [&ctx](const Request& req, Response& res) {
    allowPageOrigin(req, res, ctx.settings, kApiCors);
    sendDriveError(res, fail(404, "unknown_operation", "Velmora Drive doesn't know this request."));
  };
  // Matches the bare API path and what lies below it, but not /api/drive/v10. The server takes the
  // first route that fits, so these must follow the real ones. A known path with the wrong method,
  // such as GET on a commit, also ends here.
  const std::string rest = api + "(/.*)?";
  site.Get(rest, unknown);
  site.Post(rest, unknown);
  site.Put(rest, unknown);
  site.Patch(rest, unknown);
  site.Delete(rest, unknown);
}

}  // namespace vl::devsuite
