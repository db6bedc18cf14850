#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db.h"

namespace vl::devsuite {

// Settings of the running devsuite. Defaults come from the build profile (config/dev.env, compiled in
// through CMake); the command line and a few environment variables for tests override them.
struct Settings {
  int port = 8787;
  std::string anonKey;      // the public key the page sends as `apikey`
  std::string startUrl;     // the page's address, e.g. http://127.0.0.1:8787/desktop/
  std::string pageOrigin;   // origin of startUrl, the one origin CORS allows
  std::string authUrl;      // origin of the auth service
  std::string apiBase;      // e.g. http://127.0.0.1:8787/api
  std::string partnerHost;  // e.g. 127.0.0.3
  std::string storeHost;    // e.g. 127.0.0.4
  std::string partnerHandoffUrl;
  std::string updateEndpoint;  // e.g. http://127.0.0.1:8787/desktop/updates/latest.json
  std::string demoEmail, demoPassword;
  std::string unverifiedEmail, unverifiedPassword;
  std::vector<std::string> redirectAllowList;  // where the authorize page may send the browser back
  std::int64_t accessTtlSeconds = 3600;        // lifetime of access tokens (VL_DEVSUITE_ACCESS_TTL)
  std::int64_t codeTtlSeconds = 300;           // lifetime of authorize codes and consent states
  // For how many seconds a just-spent refresh token still yields the session's current tokens, so that
  // two tabs refreshing at the same moment keep the session (VL_DEVSUITE_REFRESH_REUSE, 0: never);
  // reuse after that revokes the session.
  std::int64_t refreshReuseSeconds = 10;
  // Uploads never committed are removed, partial file and all, this long after they began
  // (VL_DEVSUITE_UPLOAD_MAX_AGE).
  std::int64_t uploadMaxAgeSeconds = std::int64_t{24} * 3600;
};

// Seconds since the Unix epoch. Tests replace it to move time forward without sleeping.
using Clock = std::function<std::int64_t()>;
std::int64_t systemNow();

// Everything a module needs, shared by all server threads. Modules keep no other global state.
struct Context {
  Settings settings;
  std::filesystem::path dataDir;  // the store and every file the services keep
  std::filesystem::path siteDir;  // the assembled suite site (page build, fonts, media, signup page)
  Db& db;
  Clock now = systemNow;
};

// The four loopback addresses of the dev profile, one server each, all on the same port, so that the
// host's navigation policy sees distinct hosts as it does in production.
//
// Module convention: every module has `void migrateX(Db&)` (its schema, run once at start before any
// server listens) and `void registerXRoutes(Servers&, Context&)`, which attaches its handlers to the
// server of the role(s) it serves:
//   site    127.0.0.1  suite site and the API under /api (drive, account hand-off, update server)
//   auth    127.0.0.2  the auth service under /auth/v1
//   partner 127.0.0.3  the partner app and its hand-off page
//   store   127.0.0.4  the store app
struct Servers {
  httplib::Server& site;
  httplib::Server& auth;
  httplib::Server& partner;
  httplib::Server& store;
};

inline constexpr const char* kSiteAddress = "127.0.0.1";
inline constexpr const char* kAuthAddress = "127.0.0.2";
inline constexpr const char* kPartnerAddress = "127.0.0.3";
inline constexpr const char* kStoreAddress = "127.0.0.4";

// Helpers every module uses to answer.
void sendJson(httplib::Response& res, int status, const std::string& jsonBody);
// The answer to an unexpectedFailure (errors.h), on every server alike: a bare 500 that says nothing of
// what failed.
void sendUnexpectedFailure(httplib::Response& res);

}  // namespace vl::devsuite
