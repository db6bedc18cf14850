#pragma once

// The App of the GTK + WebKitGTK backend: windows, main-thread dispatch, events, tasks, dialogs and
// the system opener. Toolkit objects are touched only on the main thread.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gobject_ptr.h"
#include "main_dispatch.h"
#include "platform.h"
#include "toolkit_types.h"
#include "update/updater.h"
#include "web_context.h"

namespace vl::platform::linux_gtk {

struct LaunchInfo {
  std::vector<std::string> args;  // as the process received them, the program path first
  std::vector<std::string> deepLinkSchemes;
  bool automation = false;
};

class WebViewWindow;

class LinuxApp final : public App, public std::enable_shared_from_this<LinuxApp> {
 public:
  // `updater` is null when no "updater" service was registered.
  LinuxApp(HostConfig config, LaunchInfo launch, std::unique_ptr<update::Updater> updater);
  ~LinuxApp() override;
  LinuxApp(const LinuxApp&) = delete;
  LinuxApp& operator=(const LinuxApp&) = delete;

  void listenEvent(const std::string& name, std::function<void(const std::string& payload)> handler) override;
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
  [[noreturn]] void restartApp() override;
  std::optional<RollbackNotice> takeRollbackNotice() override;
  const SemVer& packageVersion() const override;

  // Delivers an app-wide event to its listeners on the main thread.
  void emitEvent(const std::string& name, const std::string& payload);

  MainDispatcher& dispatcher() { return dispatcher_; }
  const HostConfig& config() const { return config_; }
  const LaunchInfo& launch() const { return launch_; }
  // Main thread only: the view of a window, for the automation session.
  WebKitWebView* viewOf(const std::string& label);
  WebKitWebView* firstView();
  // Main thread only: a window finished loading a document (or showing why it could not). The main
  // window's first one ends an update's probation: the new version starts.
  void windowLoaded(const std::string& label);
  // Main thread only: called when a window's widget is gone.
  void windowDestroyed(const std::string& label);
  // Main thread only, from the loop's end: closes what is left and drops every handler the host gave
  // it. Those handlers keep copies of the app's handle, so until they go the app keeps itself alive.
  void shutdown();

 private:
  Result<WindowLabel> createOnMainThread(WebViewWindowOptions options);
  Result<void> onWindow(const WindowLabel& label, std::function<Result<void>(WebViewWindow&)> action);

  HostConfig config_;
  LaunchInfo launch_;
  MainDispatcher dispatcher_;
  std::unique_ptr<update::Updater> updater_;
  bool startConfirmed_ = false;  // main thread only
  std::unique_ptr<WebContext> context_;
  std::map<std::string, std::unique_ptr<WebViewWindow>> windows_;  // main thread only

  std::mutex labelsMutex_;
  std::set<std::string> labels_;

  std::mutex eventsMutex_;
  std::map<std::string, std::vector<std::function<void(const std::string&)>>> listeners_;
  bool closed_ = false;  // after shutdown: new listeners are dropped at once
};

}  // namespace vl::platform::linux_gtk
