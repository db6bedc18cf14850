#pragma once

#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context.h"

namespace vl::devsuite {

// The whole devsuite in one object: the store, the shared context and one server per loopback address,
// each with its role's routes. The program (main.cpp) and the tests both run it this way.
class Suite {
 public:
  // Opens (or creates) the store in dataDir and brings every module's schema up to date; refuses a store
  // that cannot be opened or migrated.
  static Result<std::unique_ptr<Suite>> open(Settings settings, std::filesystem::path dataDir,
                                             std::filesystem::path siteDir, Clock now = systemNow);
  ~Suite();
  Suite(const Suite&) = delete;
  Suite& operator=(const Suite&) = delete;

  Context& context() { return *context_; }

  // A generated folder of the demo drive: its name and how many nodes it holds.
  struct BulkFolder {
    std::string name;
    int count = 0;
  };

  // Creates the demo and unverified accounts and the demo drive, with the generated folders asked for
  // at its top level; changes nothing when run again.
  Result<void> seed(const std::vector<BulkFolder>& folders = {});

  // Binds every address on settings.port; with port 0 the first address picks a free port and the
  // others take the same. Refuses with a message naming the address when one cannot be bound (e.g. in
  // use).
  Result<void> bind();
  int port() const { return context_->settings.port; }

  // Serves on background threads until stop(); a further thread removes uploads that were never
  // committed once they are older than settings.uploadMaxAgeSeconds.
  void start();
  void stop();

 private:
  Suite() = default;
  Result<void> openStore(Settings settings, std::filesystem::path dataDir, std::filesystem::path siteDir,
                         Clock now);
  void sweepUploads();

  std::unique_ptr<Db> db_;
  std::unique_ptr<Context> context_;
  httplib::Server site_, auth_, partner_, store_;
  std::vector<std::thread> threads_;
  std::mutex sweepMutex_;
  std::condition_variable sweepWake_;
  bool stopping_ = false;
};

}  // namespace vl::devsuite
