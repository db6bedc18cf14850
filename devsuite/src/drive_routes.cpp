#include <memory>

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
  out.reserve(nodes.size() * 300 + more.size() + 16);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i) out.push_back(',');
    appendNodeJson(out, nodes[i]);
  }
  out += "]" + more + "}";
  return out;
}

template <class T>
void answer(Response& res, const DriveOutcome<T>& outcome,
            const std::function<nlohmann::json(const T&)>& body) {
  if (!outcome.ok()) return sendDriveError(res, outcome.error());
  sendDriveJson(res, body(outcome.value()));
}

void answerNode(Response& res, const DriveOutcome<Node>& outcome) {
  answer<Node>(res, outcome, [](const Node& n) { return nlohmann::json{{"node", nodeJson(n)}}; });
}

struct Drive {
  Context& ctx;
  DriveStore store;
  DriveUploads uploads;
  ChunkGate gate;

  explicit Drive(Context& c)
      : ctx(c), store(c), uploads(c, store, configuredChunkBytes()), gate(configuredHeldChunk()) {}

  // Runs a handler for the signed-in user with the id of the path's first capture checked.
  void withNode(const Request& req, Response& res,
                const std::function<void(const User&, const std::string&)>& fn) {
    withUser(req, res, ctx, [&](const User& user) {
      const auto id = req.matches[1].str();
      if (!plausibleId(id)) return sendDriveError(res, notFound());
      fn(user, id);
    });
  }

  void list(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) {
      std::optional<std::string> parent;
      if (auto text = req.get_param_value("parent"); !text.empty()) parent = text;
      if (parent && !plausibleId(*parent))
        return sendDriveError(
            res, driveError(404, "folder_not_found", "This folder doesn't exist or was deleted."));
      auto items = store.list(user.id, parent);
      if (!items.ok()) return sendDriveError(res, items.error());
      auto path = nlohmann::json::array();
      if (parent) {
        for (const auto& entry : store.pathTo(user.id, *parent))
          path.push_back({{"id", entry.id}, {"name", entry.name}});
      }
      sendDriveJsonText(res, itemsBody(items.value(), ",\"path\":" + path.dump()));
    });
  }

  void section(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) {
      const auto name = req.matches[1].str();
      std::vector<Node> items = name == "recent"    ? store.recent(user.id)
                                : name == "starred" ? store.starred(user.id)
                                : name == "shared"  ? store.shared(user.id)
                                                    : store.trash(user.id);
      sendDriveJsonText(res, itemsBody(items));
    });
  }

  void search(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) {
      sendDriveJsonText(res, itemsBody(store.search(user.id, req.get_param_value("q"))));
    });
  }

  void quota(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) {
      sendDriveJson(res, {{"used", store.usedBytes(user.id)}, {"limit", store.quotaLimit(user.id)}});
    });
  }

  void createFolder(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) {
      auto body = jsonObjectBody(req);
      if (!body.ok()) return sendDriveError(res, body.error());
      auto parent = optionalIdField(body.value(), "parentId");
      if (!parent.ok()) return sendDriveError(res, parent.error());
      auto nameField = body.value().find("name");
      if (nameField == body.value().end() || !nameField->is_string()) {
        return sendDriveError(res, driveError(400, "invalid_name", "Enter a name."));
      }
      auto name = validateName(nameField->get<std::string>());
      if (!name.ok()) return sendDriveError(res, name.error());
      answerNode(res, store.createFolder(user.id, parent.value(), name.value()));
    });
  }

  void patchNode(const Request& req, Response& res) {
    withNode(req, res, [&](const User& user, const std::string& id) {
      auto body = jsonObjectBody(req);
      if (!body.ok()) return sendDriveError(res, body.error());
      const auto& fields = body.value();
      const bool renaming = fields.contains("name"), moving = fields.contains("parentId");
      // One change a request, so that a refused half never leaves the other half done.
      if (renaming == moving) {
        return sendDriveError(res, driveError(400, "bad_request", "Send either a name or a parentId."));
      }
      if (moving) {
        auto parent = optionalIdField(fields, "parentId");
        if (!parent.ok()) return sendDriveError(res, parent.error());
        return answerNode(res, store.move(user.id, id, parent.value()));
      }
      if (!fields["name"].is_string()) {
        return sendDriveError(res, driveError(400, "invalid_name", "Enter a name."));
      }
      auto name = validateName(fields["name"].get<std::string>());
      if (!name.ok()) return sendDriveError(res, name.error());
      answerNode(res, store.rename(user.id, id, name.value()));
    });
  }

  void nodeAction(const Request& req, Response& res) {
    withNode(req, res, [&](const User& user, const std::string& id) {
      const auto action = req.matches[2].str();
      if (action == "trash") {
        auto outcome = store.moveToTrash(user.id, id);
        if (!outcome.ok()) return sendDriveError(res, outcome.error());
        return sendDriveJson(res, nlohmann::json::object());
      }
      if (action == "restore") return answerNode(res, store.restore(user.id, id));
      auto body = jsonObjectBody(req);
      if (!body.ok()) return sendDriveError(res, body.error());
      auto starred = body.value().find("starred");
      if (starred == body.value().end() || !starred->is_boolean()) {
        return sendDriveError(res, driveError(400, "bad_request", "\"starred\" must be true or false."));
      }
      answerNode(res, store.star(user.id, id, starred->get<bool>()));
    });
  }

  void content(const Request& req, Response& res) {
    withNode(req, res, [&](const User& user, const std::string& id) {
      auto node = store.find(user.id, id);
      if (!node) return sendDriveError(res, notFound());
      sendNodeContent(req, res, store, *node);
    });
  }

  void createUpload(const Request& req, Response& res) {
    withUser(req, res, ctx, [&](const User& user) {
      auto body = jsonObjectBody(req);
      if (!body.ok()) return sendDriveError(res, body.error());
      auto upload = readUploadRequest(body.value());
      if (!upload.ok()) return sendDriveError(res, upload.error());
      answer<UploadTicket>(res, uploads.create(user.id, upload.value()), [](const UploadTicket& t) {
        return nlohmann::json{{"id", t.id}, {"chunkBytes", t.chunkBytes}};
      });
    });
  }

  static DriveOutcome<UploadRequest> readUploadRequest(const nlohmann::json& body) {
    UploadRequest r;
    auto parent = optionalIdField(body, "parentId");
    if (!parent.ok()) return parent.error();
    r.parentId = parent.value();
    if (!body.contains("name") || !body["name"].is_string())
      return driveError(400, "invalid_name", "Enter a name.");
    auto name = validateName(body["name"].get<std::string>());
    if (!name.ok()) return name.error();
    r.name = name.value();
    if (!body.contains("size") || !body["size"].is_number_integer() || body["size"].get<std::int64_t>() < 0) {
      return driveError(400, "invalid_size", "The file's size must be a whole number of bytes.");
    }
    r.size = body["size"].get<std::int64_t>();
    if (body.contains("mime") && !body["mime"].is_null()) {
      if (!body["mime"].is_string())
        return driveError(400, "invalid_mime", "The file's media type isn't valid.");
      const auto mime = body["mime"].get<std::string>();
      if (!mime.empty() && safeContentType(mime) != mime) {
        return driveError(400, "invalid_mime", "The file's media type isn't valid.");
      }
      if (!mime.empty()) r.mime = mime;
    }
    if (body.contains("device") && body["device"].is_string()) {
      const auto device = body["device"].get<std::string>();
      if (auto valid = validateName(device); valid.ok()) r.device = valid.value();
    }
    if (body.contains("onConflict") && !body["onConflict"].is_null()) {
      const auto& mode = body["onConflict"];
      if (!mode.is_string() || (mode != "copy" && mode != "fail")) {
        return driveError(400, "bad_conflict_mode", "\"onConflict\" must be \"copy\" or \"fail\".");
      }
      r.copyOnConflict = mode == "copy";
    }
    return r;
  }

  void putChunk(const Request& req, Response& res, const httplib::ContentReader& reader) {
    BodyReader readBody = [&](const BodyReceiver& receiver) { return reader(receiver); };
    auto user = authenticate(req, ctx);
    allowPageOrigin(req, res, ctx.settings, kApiCors);
    const auto id = req.matches[1].str();
    if (!user || !plausibleId(id)) {
      readBody([](const char*, std::size_t) { return true; });
      if (!user) {
        res.set_header("WWW-Authenticate", "Bearer");
        return sendDriveError(res, driveError(401, "unauthorized", "Please sign in again."));
      }
      return sendDriveError(
          res, driveError(404, "upload_not_found",
                          "This upload doesn't exist or has ended. Please upload the file again."));
    }
    std::optional<std::uint64_t> declared;
    if (req.has_header("Content-Length")) {
      try {
        declared = std::stoull(req.get_header_value("Content-Length"));
      } catch (const std::exception&) {
        declared.reset();
      }
    }
    auto outcome = uploads.receiveChunk(user->id, id, req.matches[2].str(), declared, readBody);
    if (!outcome.ok()) return sendDriveError(res, outcome.error());
    // The chunk is stored; only its answer waits, as it would behind a slow network.
    gate.pass(req.matches[2].str());
    sendDriveJson(res, nlohmann::json::object());
  }

  // Runs a handler for the signed-in user with the upload id of the path checked.
  void withUpload(const Request& req, Response& res,
                  const std::function<void(const User&, const std::string&)>& fn) {
    withUser(req, res, ctx, [&](const User& user) {
      const auto id = req.matches[1].str();
      if (!plausibleId(id))
        return sendDriveError(
            res, driveError(404, "upload_not_found",
                            "This upload doesn't exist or has ended. Please upload the file again."));
      fn(user, id);
    });
  }

  void uploadProgress(const Request& req, Response& res) {
    withUpload(req, res, [&](const User& user, const std::string& id) {
      answer<UploadProgress>(res, uploads.progress(user.id, id), [](const UploadProgress& p) {
        auto chunks = nlohmann::json::array();
        for (std::int64_t i = 0; i < p.chunks; ++i) chunks.push_back(i);
        return nlohmann::json{{"id", p.id},
                              {"size", p.size},
                              {"chunkBytes", p.chunkBytes},
                              {"received", p.received},
                              {"chunks", chunks}};
      });
    });
  }

  void discardUpload(const Request& req, Response& res) {
    withUpload(req, res, [&](const User& user, const std::string& id) {
      auto outcome = uploads.discard(user.id, id);
      if (!outcome.ok()) return sendDriveError(res, outcome.error());
      sendDriveJson(res, nlohmann::json::object());
    });
  }

  void commit(const Request& req, Response& res) {
    withUpload(req, res, [&](const User& user, const std::string& id) {
      auto body = jsonObjectBody(req);
      if (!body.ok()) return sendDriveError(res, body.error());
      std::optional<std::string> sha;
      if (auto field = body.value().find("sha256"); field != body.value().end() && !field->is_null()) {
        std::string text = field->is_string() ? field->get<std::string>() : "";
        bool hex = text.size() == 64;
        for (auto& c : text) {
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        }
        if (!hex)
          return sendDriveError(
              res, driveError(400, "bad_digest", "\"sha256\" must be 64 hexadecimal digits or null."));
        sha = text;
      }
      auto committed = uploads.commit(user.id, id, sha);
      // The node is stored; only the answer waits (a test switch, as for chunks).
      if (committed.ok()) gate.pass(ChunkGate::kCommit);
      answerNode(res, committed);
    });
  }
};

}  // namespace

void migrateDrive(Db& db) { migrateDriveStore(db); }

void registerDriveRoutes(Servers& servers, Context& ctx) {
  // The routes share one Drive for the life of the server, which ends with the process.
  auto drive = std::make_shared<Drive>(ctx);
  auto& site = servers.site;
  const std::string api = "/api/drive/v1";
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
  site.Put(
      api + "/uploads/" + id + "/chunks/" + id,
      [drive](const Request& q, Response& s, const httplib::ContentReader& r) { drive->putChunk(q, s, r); });
  site.Post(api + "/uploads/" + id + "/commit",
            [drive](const Request& q, Response& s) { drive->commit(q, s); });
  site.Get(api + "/uploads/" + id, [drive](const Request& q, Response& s) { drive->uploadProgress(q, s); });
  site.Delete(api + "/uploads/" + id,
              [drive](const Request& q, Response& s) { drive->discardUpload(q, s); });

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
    sendDriveError(res, driveError(404, "unknown_operation", "Velmora Drive doesn't know this request."));
  };
  const std::string rest = api + "(/.*)?";
  site.Get(rest, unknown);
  site.Post(rest, unknown);
  site.Put(rest, unknown);
  site.Patch(rest, unknown);
  site.Delete(rest, unknown);
}

}  // namespace vl::devsuite
