#include "suite.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "auth.h"
#include "canary.h"
#include "drive.h"
#include "drive_seed.h"
#include "drive_upload.h"
#include "partner.h"
#include "site.h"
#include "test_switches.h"
#include "updates.h"

namespace vl::devsuite {

namespace {

void installCommonHandlers(httplib::Server& server) {
  // Handlers give their failures as values; an exception that still escapes one is a bug, answered as
  // the unexpected failure it is, with the details kept out of the response.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                  const std::exception_ptr&) { sendUnexpectedFailure(res); });
  server.set_payload_max_length(static_cast<std::size_t>(kMaxBodyBytes));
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

Result<std::unique_ptr<Suite>> Suite::open(Settings settings, std::filesystem::path dataDir,
                                           std::filesystem::path siteDir, Clock now) {
  // Not make_unique: the constructor is private, so that no Suite exists without its store.
  std::unique_ptr<Suite> suite(new Suite());
  VL_TRY(suite->openStore(std::move(settings), std::move(dataDir), std::move(siteDir), std::move(now)));
  return suite;
}

Result<void> Suite::openStore(Settings settings, std::filesystem::path dataDir, std::filesystem::path siteDir,
                              Clock now) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) return unexpectedFailure("cannot create " + dataDir.string() + ": " + ec.message());
  db_ = VL_TRY(Db::open(dataDir / "devsuite.sqlite3"));
  context_ = std::make_unique<Context>(
      Context{std::move(settings), std::move(dataDir), std::move(siteDir), *db_, std::move(now)});

  VL_TRY(migrateAuth(*db_));
  VL_TRY(migrateDrive(*db_));
  VL_TRY(migrateCanary(*db_));
  // Nothing is being uploaded yet, so partial files of an earlier run that no upload can finish go now.
  VL_TRY(removeStaleUploads(*context_, true));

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
  return success();
}

Suite::~Suite() { stop(); }

Result<void> Suite::seed(const std::vector<BulkFolder>& folders) {
  const auto demo = VL_TRY(seedAccounts(*context_));
  VL_TRY(seedDemoDrive(*context_, demo));
  for (const auto& folder : folders) VL_TRY(seedBulkFolder(*context_, demo, folder.name, folder.count));
  return success();
}

Result<void> Suite::bind() {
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
    return fail(std::string("cannot listen on ") + address + ":" + std::to_string(port) +
                " (is the port already in use by another devsuite?)");
  }
  return success();
}

void Suite::start() {
  for (auto* server : {&site_, &auth_, &partner_, &store_}) {
    threads_.emplace_back([server] { server->listen_after_bind(); });
  }
  // stop() only reaches a server whose accept loop is running, so wait for each before returning.
  for (auto* server : {&site_, &auth_, &partner_, &store_}) {
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    std::lock_guard lock(sweepMutex_);
    stopping_ = false;
  }
  threads_.emplace_back([this] { sweepUploads(); });
}

void Suite::sweepUploads() {
  // A quarter of the allowed age between sweeps (at least a second, at most a minute) keeps a
  // forgotten upload's file from outliving its age by much.
  const auto period =
      std::chrono::seconds(std::clamp<std::int64_t>(context_->settings.uploadMaxAgeSeconds / 4, 1, 60));
  std::unique_lock lock(sweepMutex_);
  while (!sweepWake_.wait_for(lock, period, [this] { return stopping_; })) {
    lock.unlock();
    // A failed sweep (the store busy or a file in use) is retried at the next one.
    (void)removeStaleUploads(*context_, false);
    lock.lock();
  }
}

void Suite::stop() {
  {
    std::lock_guard lock(sweepMutex_);
    stopping_ = true;
  }
  sweepWake_.notify_all();
  for (auto* server : {&site_, &auth_, &partner_, &store_}) server->stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace vl::devsuite
