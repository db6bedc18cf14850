#pragma once

// Helpers shared by the unit tests of the host's logic.

#include <memory>
#include <string>
#include <vector>

#include "fake/fake_backend.h"

namespace vl::test {

// A fake app whose handlers are released at the end of the test, so that the copies of the app handle
// they hold do not keep it alive (the leak checker of the sanitizer build would report them).
class ScopedFakeApp {
 public:
  ScopedFakeApp() : app_(std::make_shared<platform::fake::FakeApp>()) {}
  ~ScopedFakeApp() { app_->releaseHandlers(); }
  ScopedFakeApp(const ScopedFakeApp&) = delete;
  ScopedFakeApp& operator=(const ScopedFakeApp&) = delete;

  platform::fake::FakeApp* operator->() const { return app_.get(); }
  platform::AppHandle handle() const { return app_; }
  const std::shared_ptr<platform::fake::FakeApp>& fake() const { return app_; }

 private:
  std::shared_ptr<platform::fake::FakeApp> app_;
};

// The recorded calls that start with one of the prefixes, in order.
inline std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls,
                                                  const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const auto& call : calls) {
    for (const auto& prefix : prefixes) {
      if (call.starts_with(prefix)) {
        out.push_back(call);
        break;
      }
    }
  }
  return out;
}

}  // namespace vl::test
