#pragma once

// A fake platform for the unit tests of the host's logic. It records every call the host makes, in
// order, as one line of text ("navigateTo main http://…"), and lets a test play the platform's part:
// deliver app-wide events and second launches, make any operation fail, answer dialogs, and choose
// what an update check and an install return. Nothing here needs a display. `fatal` throws FatalStop
// and `restartApp` throws RestartRequested, so that a test sees where the real platform would end the
// process.
//
// A FakeApp is owned by its test, and the handles it gives the host (handle()) do not own it: the
// handlers the host registers keep copies of their handle, and on the real platform those copies are
// dropped when the event loop ends. Here the test's end ends the app, handlers and all.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform.h"

namespace vl::platform::fake {

struct FatalStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RestartRequested : std::runtime_error {
  RestartRequested() : std::runtime_error("restart requested") {}
};

// The operations a test can make fail.
enum class Op {
  CreateWebViewWindow,
  FindWindow,  // "fails" by finding nothing
  NavigateTo,
  UnminimizeWindow,
  FocusWindow,
  LaunchUrls,
  OpenWithSystem,
  CheckForUpdate,
  InstallUpdate,
  RunBlockingJob,  // the job never runs; its future holds an exception
};

// How a message dialog ends.
enum class DialogEnd {
  Accept,    // the accepting button ("OK" or the custom okLabel)
  Later,     // the other button (the custom cancelLabel)
  Close,     // the dialog's window is closed without a button
  NoAnswer,  // the dialog goes away without ever calling back
};

// What checkForUpdate and installUpdate do, when a test wants more than fixed results (a real updater).
struct UpdateHooks {
  std::function<Result<std::optional<UpdateRelease>>()> check;
  std::function<Result<void>(const UpdateRelease&)> install;
};

struct FakeWindow {
  WebViewWindowOptions options;
  std::string currentUrl;  // what the view shows: only loads the window's decider allowed
  bool minimized = false;
  std::vector<std::string> refusedLoads;
};

class FakeApp : public App {
 public:
  explicit FakeApp(SemVer version = {});
  ~FakeApp() override = default;
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  // A handle for the host's logic; it does not keep the app alive (see above).
  AppHandle handle();

  // --- what the host did ---
  std::vector<std::string> calls() const;
  void clearCalls();
  std::optional<FakeWindow> window(const std::string& label) const;
  std::vector<MessageDialog> dialogs() const;
  // The releases installUpdate was asked to install, in order.
  std::vector<UpdateRelease> installed() const;
  std::optional<std::string> focusedWindow() const;

  // --- the platform's part ---
  // Every later call of `op` fails with `message` (times < 0: for good).
  void failOperation(Op op, std::string message = "fake failure", int times = -1);
  void setLaunchUrls(std::vector<std::string> urls);
  // Delivers an app-wide event to every listener of `name`, on the calling thread.
  void emit(const std::string& name, const std::string& payload);
  // The user minimises a window.
  void minimize(const std::string& label);
  // Runs the page's own navigation in a window: the window's decider is asked first, as the web view
  // would; returns its answer.
  bool pageNavigates(const std::string& label, const std::string& url);
  // The page asks for a new window; returns the host's answer.
  NewWindowDecision pageOpensWindow(const std::string& label, const std::string& url);
  // How the next dialogs end, in order. A dialog shown with none queued stays open until endDialog is
  // called (from any thread). Each end is recorded as a call: "dialog <title>: <button label>",
  // "dialog <title>: closed" or "dialog <title>: no answer".
  void queueDialogEnd(DialogEnd end);
  void endDialog(DialogEnd end);
  void setUpdateCheck(Result<std::optional<UpdateRelease>> result);
  void setInstallResult(Result<void> result);
  void setUpdateHooks(UpdateHooks hooks);
  // The launcher's note that it put this version back; the next takeRollbackNotice hands it over once.
  void setRollbackNotice(RollbackNotice notice);
  // Set by the backend from the configuration when the application is built, before anything runs.
  void setPackageVersion(SemVer version);
  // Tasks given to spawnTask are kept until a test runs them.
  std::size_t pendingTasks() const;
  void runSpawnedTasks();

  // --- App ---
  void listenEvent(const std::string& name, std::function<void(const std::string&)> handler) override;
  Result<WindowLabel> createWebViewWindow(WebViewWindowOptions options) override;
  std::optional<WindowLabel> findWindow(const std::string& label) override;
  Result<void> navigateTo(const WindowLabel& window, const Url& url) override;
  Result<void> unminimizeWindow(const WindowLabel& window) override;
  Result<void> focusWindow(const WindowLabel& window) override;
  Result<std::vector<std::string>> launchUrls() override;
  Result<void> openWithSystem(const std::string& url) override;
  void spawnTask(std::function<void()> task) override;
  void runOnMainThread(std::function<void()> closure) override;
  std::future<void> runBlockingJob(std::function<void()> job) override;
  void showMessageDialog(MessageDialog dialog, std::function<void(bool accepted)> done) override;
  Result<std::optional<UpdateRelease>> checkForUpdate() override;
  Result<void> installUpdate(const UpdateRelease& release) override;
  std::optional<RollbackNotice> takeRollbackNotice() override;
  [[noreturn]] void restartApp() override;
  const SemVer& packageVersion() const override;

 private:
  void record(std::string line);
  std::optional<Error> takeFailure(Op op);
  // Loads `url` in the window if its decider allows it; called without the lock held.
  bool load(const std::string& label, const Url& url);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<Op, std::pair<std::string, int>> failures_;
  std::multimap<std::string, std::function<void(const std::string&)>> listeners_;
  std::map<std::string, FakeWindow> windows_;
  std::optional<std::string> focused_;
  std::vector<std::string> launchUrls_;
  std::deque<std::function<void()>> tasks_;
  std::vector<MessageDialog> dialogs_;
  struct OpenDialog {
    MessageDialog dialog;
    std::function<void(bool)> done;
  };
  // Called without the lock held: records how the dialog ended and calls back (or drops the callback).
  void finishDialog(const OpenDialog& open, DialogEnd end);

  std::deque<DialogEnd> dialogEnds_;
  std::deque<OpenDialog> openDialogs_;
  UpdateHooks updateHooks_;
  std::vector<UpdateRelease> installed_;
  Result<std::optional<UpdateRelease>> updateCheck_{std::optional<UpdateRelease>{}};
  Result<void> installResult_;
  std::optional<RollbackNotice> rollbackNotice_;
  SemVer version_;
};

class FakeApplication;

class FakeBackend : public Backend {
 public:
  FakeBackend();
  ~FakeBackend() override;
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  // --- what the host did ---
  std::vector<std::string> calls() const { return calls_; }
  const AppDefinition& definition() const { return definition_; }
  const std::optional<HostConfig>& config() const { return config_; }
  std::shared_ptr<FakeApp> app() const { return app_; }

  // --- the platform's part ---
  void failBuild(std::string description) { buildFailure_ = std::move(description); }
  // The status run() returns once the setup step succeeded.
  void setExitStatus(int status) { exitStatus_ = status; }
  // A second process hands over its arguments: calls the single-instance service's callback.
  void secondLaunch(std::vector<std::string> args, std::string cwd);

  // --- Backend ---
  Result<std::unique_ptr<Application>> build(AppDefinition definition, const HostConfig& config) override;
  [[noreturn]] void fatal(const std::string& message) override;

 private:
  friend class FakeApplication;
  std::vector<std::string> calls_;
  AppDefinition definition_;
  std::optional<HostConfig> config_;
  std::shared_ptr<FakeApp> app_;
  std::optional<std::string> buildFailure_;
  int exitStatus_ = 0;
};

}  // namespace vl::platform::fake
