#pragma once

// A platform App for the update task's tests: scripted answers for the update operations and the
// offer dialog, and a record of every dialog shown. Restarting throws RestartRequested so that a test
// can observe it.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "update/updater.h"
#include "update_task.h"

namespace vl::updatetest {

struct RestartRequested : std::runtime_error {
  RestartRequested() : std::runtime_error("restart requested") {}
};

class UpdateFakeApp : public platform::App {
 public:
  enum class OfferAnswer { Accept, Later, Close, DropCallback };

  SemVer version = *parseSemVer("0.1.1");
  std::function<Result<std::optional<platform::UpdateRelease>>()> onCheck = [] {
    return Result<std::optional<platform::UpdateRelease>>(std::optional<platform::UpdateRelease>{});
  };
  std::function<Result<void>(const platform::UpdateRelease&)> onInstall = [](const platform::UpdateRelease&) {
    return success();
  };
  std::function<void()> onRestart = [] { throw RestartRequested(); };
  OfferAnswer offerAnswer = OfferAnswer::Later;
  bool blockingJobsFail = false;

  std::vector<platform::MessageDialog> dialogs;
  std::vector<platform::UpdateRelease> installed;
  int checks = 0;
  int restarts = 0;

  void listenEvent(const std::string&, std::function<void(const std::string&)>) override {}
  Result<platform::WindowLabel> createWebViewWindow(platform::WebViewWindowOptions) override {
    return fail("no windows here");
  }
  std::optional<platform::WindowLabel> findWindow(const std::string&) override { return std::nullopt; }
  Result<void> navigateTo(const platform::WindowLabel&, const Url&) override { return fail("no windows"); }
  Result<void> unminimizeWindow(const platform::WindowLabel&) override { return fail("no windows"); }
  Result<void> focusWindow(const platform::WindowLabel&) override { return fail("no windows"); }
  Result<std::vector<std::string>> launchUrls() override { return std::vector<std::string>{}; }
  Result<void> openWithSystem(const std::string&) override { return fail("no opener"); }
  void spawnTask(std::function<void()> task) override { task(); }
  void runOnMainThread(std::function<void()> closure) override { closure(); }

  // Runs the job on a thread of its own, as the platform's pool for blocking work would.
  std::future<void> runBlockingJob(std::function<void()> job) override {
    if (blockingJobsFail) {
      std::promise<void> failed;
      failed.set_exception(std::make_exception_ptr(std::runtime_error("pool shut down")));
      return failed.get_future();
    }
    return std::async(std::launch::async, std::move(job));
  }

  void showMessageDialog(platform::MessageDialog dialog, std::function<void(bool)> done) override {
    const bool isOffer = dialog.okLabel.has_value();
    dialogs.push_back(std::move(dialog));
    if (!isOffer) return;
    switch (offerAnswer) {
      case OfferAnswer::Accept:
        done(true);
        break;
      case OfferAnswer::Later:
      case OfferAnswer::Close:
        done(false);
        break;
      // The dialog went away without ever calling back: the channel's sender is dropped.
      case OfferAnswer::DropCallback:
        done = nullptr;
        break;
    }
  }

  Result<std::optional<platform::UpdateRelease>> checkForUpdate() override {
    ++checks;
    return onCheck();
  }
  Result<void> installUpdate(const platform::UpdateRelease& release) override {
    installed.push_back(release);
    return onInstall(release);
  }
  [[noreturn]] void restartApp() override {
    ++restarts;
    onRestart();
    throw RestartRequested();
  }
  const SemVer& packageVersion() const override { return version; }
};

// Runs the update task over an App whose update operations are `updater`'s, the user accepting; a
// requested restart ends the task as it would end the program.
inline std::shared_ptr<UpdateFakeApp> runAcceptedUpdateOver(update::Updater& updater) {
  auto app = std::make_shared<UpdateFakeApp>();
  app->offerAnswer = UpdateFakeApp::OfferAnswer::Accept;
  app->onCheck = [&updater] { return updater.check(); };
  app->onInstall = [&updater](const platform::UpdateRelease& release) { return updater.install(release); };
  try {
    runUpdateTask(app);
  } catch (const RestartRequested&) {
  }
  return app;
}

}  // namespace vl::updatetest
