#include "canary.h"

#include <nlohmann/json.hpp>

namespace vl::devsuite {

namespace {

constexpr std::string_view kCanaryPrefix = "/__canary/";

// Recorded from the server's logger, which sees every request after it is answered, so requests that
// a module refuses before routing (the auth service's key check) are recorded too.
void recordOn(httplib::Server& server, const char* address, Context& ctx) {
  server.set_logger([&ctx, address](const httplib::Request& req, const httplib::Response&) {
    if (req.path.rfind(kCanaryPrefix, 0) != 0) return;
    // A hit the store cannot take is lost rather than thrown out of the server's logger.
    (void)ctx.db.run("INSERT INTO canary_hits (address, method, path, at) VALUES (?1, ?2, ?3, ?4)", address,
                     req.method, req.path, ctx.now());
  });
}

}  // namespace

Result<void> migrateCanary(Db& db) {
  return migrate(db, "canary", {R"sql(
CREATE TABLE canary_hits (
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL,
  method TEXT NOT NULL,
  path TEXT NOT NULL,
  at INTEGER NOT NULL);
)sql"});
}

void registerCanaryRoutes(Servers& servers, Context& ctx) {
  recordOn(servers.site, kSiteAddress, ctx);
  recordOn(servers.auth, kAuthAddress, ctx);
  recordOn(servers.partner, kPartnerAddress, ctx);
  recordOn(servers.store, kStoreAddress, ctx);
  servers.site.Get("/__canary-hits", [&ctx](const httplib::Request&, httplib::Response& res) {
    auto hits = [&]() -> Result<nlohmann::json> {
      auto list = nlohmann::json::array();
      auto st = VL_TRY(ctx.db.prepare("SELECT address, method, path FROM canary_hits ORDER BY id"));
      while (VL_TRY(st.step()))
        list.push_back({{"address", st.text(0)}, {"method", st.text(1)}, {"path", st.text(2)}});
      return list;
    }();
    if (!hits) return sendUnexpectedFailure(res);
    sendJson(res, 200, hits->dump());
  });
}

}  // namespace vl::devsuite
