#pragma once

// The host's only view of the desktop platform. Everything the host's logic needs from the toolkit is
// one of these operations; the GTK + WebKitGTK backend and the fake backend of the unit tests both
// implement them. No toolkit type appears here.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_config.h"
#include "result.h"
#include "update/update_release.h"
#include "url.h"

namespace vl::platform {

struct Size {
  int width = 0;
  int height = 0;
};

// Features a page asked for with a new window; the host does not use them.
struct WindowFeatures {
  std::optional<Size> size;
};

enum class NewWindowDecision { Refuse };

// What a document in a web view may ask the platform for. The first six are the features the desktop
// page's app frames are allowed; the rest stand for every other kind of request.
enum class PermissionKind {
  Microphone,
  Camera,
  DisplayCapture,
  ClipboardRead,
  ClipboardWrite,
  Fullscreen,
  Geolocation,
  Notifications,
  PointerLock,
  DeviceInfo,
  MediaKeySystem,
  StorageAccess,
  Other,
};

class App;
// The copyable application handle given to the setup step and to every callback and task.
using AppHandle = std::shared_ptr<App>;

struct WebViewWindowOptions {
  std::string label;
  Url url;
  std::string title;
  Size innerSize;
  Size minInnerSize;
  // Scripts run at the start of every top-level document, before any script of the document; never
  // inside frames.
  std::vector<std::string> topLevelInitScripts;
  // Asked on the main thread before every navigation of the document and of its frames; true loads.
  std::function<bool(const Url&)> decideNavigation;
  // Asked for every new-window request (script or link target); nothing is ever opened by the view.
  std::function<NewWindowDecision(const Url&, const WindowFeatures&)> onNewWindow;
  // Asked on the main thread when a document of the view asks for a permission, with the asking
  // document's origin (the top document's where the web engine does not say which document asks);
  // true grants. Without it every request is refused.
  std::function<bool(PermissionKind, const Url& origin)> decidePermission;
};

// A window is known to the host by its label.
using WindowLabel = std::string;

enum class DialogKind { Info, Error };

struct MessageDialog {
  std::string title;
  std::string message;
  DialogKind kind = DialogKind::Info;
  // Both set: custom buttons (OK accepts). Both empty: the platform's single default button.
  std::optional<std::string> okLabel;
  std::optional<std::string> cancelLabel;
};

// What a successful update check yields, and the note of a rollback; the updater defines them, so that
// it needs nothing from here.
using update::RollbackNotice;
using update::UpdateRelease;

class App {
 public:
  virtual ~App() = default;

  // App-wide events; deep-link events are delivered on the main thread.
  virtual void listenEvent(const std::string& name,
                           std::function<void(const std::string& payload)> handler) = 0;

  virtual Result<WindowLabel> createWebViewWindow(WebViewWindowOptions options) = 0;
  virtual std::optional<WindowLabel> findWindow(const std::string& label) = 0;

  // Callable from any thread; carried out on the main thread in call order. Never fatal.
  virtual Result<void> navigateTo(const WindowLabel& window, const Url& url) = 0;
  virtual Result<void> unminimizeWindow(const WindowLabel& window) = 0;
  virtual Result<void> focusWindow(const WindowLabel& window) = 0;

  // The URLs of the host's scheme that started this process (from its arguments).
  virtual Result<std::vector<std::string>> launchUrls() = 0;

  // Opens the URL with the desktop's default handler for its scheme.
  virtual Result<void> openWithSystem(const std::string& url) = 0;

  // A detached task on a worker thread.
  virtual void spawnTask(std::function<void()> task) = 0;
  // A closure run on the main thread, after those requested before it.
  virtual void runOnMainThread(std::function<void()> closure) = 0;
  // Runs a job that may block on the pool for blocking work; the future is ready when it ends. A job
  // that throws makes the future hold the exception.
  virtual std::future<void> runBlockingJob(std::function<void()> job) = 0;

  // Shown on the main thread; `done` learns whether the accepting button was chosen (false for every
  // other way the dialog ends).
  virtual void showMessageDialog(MessageDialog dialog, std::function<void(bool accepted)> done) = 0;

  // nullopt: no newer release. An error: the updater is unavailable or the check failed.
  virtual Result<std::optional<UpdateRelease>> checkForUpdate() = 0;
  // Downloads, verifies against the configured key and installs; nothing is installed unless the
  // signature verified.
  virtual Result<void> installUpdate(const UpdateRelease& release) = 0;
  // Ends the program and starts the installed one again.
  [[noreturn]] virtual void restartApp() = 0;
  // The launcher's note that it put this version back because an update failed to start, once: nothing
  // on later starts, nor on a platform without such a launcher.
  virtual std::optional<RollbackNotice> takeRollbackNotice() { return std::nullopt; }

  virtual const SemVer& packageVersion() const = 0;

  // Runs `fn` through runBlockingJob and waits for its result; an error when the job failed.
  template <class T>
  Result<T> runBlocking(std::function<T()> fn) {
    auto result = std::make_shared<std::optional<T>>();
    auto done = runBlockingJob([fn = std::move(fn), result] { *result = fn(); });
    try {
      done.get();
    } catch (...) {
      return fail("the blocking job ended abnormally");
    }
    if (!*result) return fail("the blocking job returned nothing");
    return std::move(**result);
  }
};

// The services a host registers, by the names under which the configuration carries their settings.
struct ServiceEntry {
  std::string name;  // one of the names in vl::service (host_config.h)
  // Only for the single-instance service: called off the main thread with a second launch's arguments (the
  // program path first) and working directory.
  std::function<void(AppHandle, std::vector<std::string> args, std::string cwd)> onSecondLaunch;
};

using SetupStep = std::function<Result<void>(AppHandle)>;

// What the builder collects before the application is built.
struct AppDefinition {
  std::vector<ServiceEntry> services;
  SetupStep setup;
};

class AppBuilder {
 public:
  AppBuilder& service(ServiceEntry entry) {
    definition_.services.push_back(std::move(entry));
    return *this;
  }
  AppBuilder& setup(SetupStep step) {
    definition_.setup = std::move(step);
    return *this;
  }
  AppDefinition take() { return std::move(definition_); }

 private:
  AppDefinition definition_;
};

// A built application, ready to run its event loop.
class Application {
 public:
  virtual ~Application() = default;
  // Runs the event loop; calls the setup step once on the main thread when ready. Returns the
  // process exit status when the loop ends (the last window closed, or quit).
  virtual int run() = 0;
};

// A platform backend: the real one (GTK + WebKitGTK) or the fake one of the unit tests.
class Backend {
 public:
  virtual ~Backend() = default;
  // Initialises the services in registration order. The single-instance service may end this
  // process here (a second launch) after handing over its arguments.
  virtual Result<std::unique_ptr<Application>> build(AppDefinition definition, const HostConfig& config) = 0;
  // Stops the program with a start-up failure message.
  [[noreturn]] virtual void fatal(const std::string& message) = 0;
};

// The backend of this build (GTK + WebKitGTK on Linux), given the process arguments.
std::unique_ptr<Backend> makeSystemBackend(int argc, char** argv);

}  // namespace vl::platform
