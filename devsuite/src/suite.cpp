#include "suite.h"

#include <array>
#include <chrono>
#include <utility>

#include "auth.h"
#include "canary.h"
#include "drive.h"
#include "drive_seed.h"
#include "partner.h"
#include "site.h"
#include "test_switches.h"
#include "updates.h"

namespace vl::devsuite {

namespace {

void installCommonHandlers(httplib::Server& server) {
  // A failure inside a handler answers a bare 500; the details stay out of the response.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendJson(res, 500, R"({"code":500,"error_code":"unexpected_failure","msg":"Unexpected failure"})");
  });
  server.set_payload_max_length(64 * 1024 * 1024);
  // httplib writes headers and body separately; with Nagle's algorithm the second write of a reused
  // connection waits for the peer's delayed ACK, about 40 ms per request.
  server.set_tcp_nodelay(true);
  // httplib's default sets SO_REUSEPORT, which lets a second devsuite bind the same port and silently
  // share the connections with the first. SO_REUSEADDR alone still allows a quick restart.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

}  // namespace

Suite::Suite(Settings settings, std::filesystem::path dataDir, std::filesystem::path siteDir, Clock now) {
  std::filesystem::create_directories(dataDir);
  db_ = Db::open(dataDir / "devsuite.sqlite3");
  context_.reset(
      new Context{std::move(settings), std::move(dataDir), std::move(siteDir), *db_, std::move(now)});

  migrateAuth(*db_);
  migrateDrive(*db_);
  migrateCanary(*db_);

  for (auto* server : {&site_, &auth_, &partner_, &store_}) installCommonHandlers(*server);
  Servers servers{site_, auth_, partner_, store_};
  registerCanaryRoutes(servers, *context_);
  registerAuthRoutes(servers, *context_);
  registerDriveRoutes(servers, *context_);
  registerUpdateRoutes(servers, *context_);
  registerPartnerRoutes(servers, *context_);
  registerTestSwitches(servers, *context_);
  // The static site comes last: it answers every GET the modules above did not claim.
  registerSiteRoutes(servers, *context_);
}

Suite::~Suite() { stop(); }

void Suite::seed() { seedDemoDrive(*context_, seedAccounts(*context_)); }

std::optional<std::string> Suite::bind() {
  std::array<std::pair<httplib::Server*, const char*>, 4> targets{{{&site_, kSiteAddress},
                                                                   {&auth_, kAuthAddress},
                                                                   {&partner_, kPartnerAddress},
                                                                   {&store_, kStoreAddress}}};
  int& port = context_->settings.port;
  for (auto& [server, address] : targets) {
    if (port == 0) {
      int chosen = server->bind_to_any_port(address);
      if (chosen > 0) {
        port = chosen;
        continue;
      }
    } else if (server->bind_to_port(address, port)) {
      continue;
    }
    return std::string("cannot listen on ") + address + ":" + std::to_string(port) +
           " (is the port already in use by another devsuite?)";
  }
  return std::nullopt;
}

void Suite::start() {
  for (auto* server : {&site_, &auth_, &partner_, &store_}) {
    threads_.emplace_back([server] { server->listen_after_bind(); });
  }
  // stop() only reaches a server whose accept loop is running, so wait for each before returning.
  for (auto* server : {&site_, &auth_, &partner_, &store_}) {
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Suite::stop() {
  for (auto* server : {&site_, &auth_, &partner_, &store_}) server->stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace vl::devsuite
