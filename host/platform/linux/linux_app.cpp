/*
 * Keeps the app's windows, events and background work together around one GTK main thread. Window
 * operations travel through the dispatcher, either waiting for a result or just queued, so the
 * window map and the web context need no lock. The label set and the listener map have their own
 * mutexes because other threads reach them directly. The first window creates the shared web
 * context, and the loss of the last one ends the main loop. Shutdown belongs after that loop and
 * stops the dispatcher before it releases anything.
 */
#include "linux_app.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "message_dialog.h"
#include "webview_window.h"

namespace vl::platform::linux_gtk {

LinuxApp::LinuxApp(HostConfig config, LaunchInfo launch, std::unique_ptr<update::Updater> updater)
    : config_(std::move(config)), launch_(std::move(launch)), updater_(std::move(updater)) {}

LinuxApp::~LinuxApp() = default;

// Handlers for one name add up and run in the order they were registered; they stay until
// shutdown.
void LinuxApp::listenEvent(const std::string& name, std::function<void(const std::string& payload)> handler) {
  std::lock_guard lock(eventsMutex_);
  if (!closed_) listeners_[name].push_back(std::move(handler));
}

// The list is copied under the lock and run without it, so a handler may itself call listenEvent
// without deadlock. A listener added after the copy misses this event.
void LinuxApp::emitEvent(const std::string& name, const std::string& payload) {
  std::vector<std::function<void(const std::string&)>> handlers;
  {
    std::lock_guard lock(eventsMutex_);
    if (auto found = listeners_.find(name); found != listeners_.end()) handlers = found->second;
  }
  dispatcher_.post([handlers = std::move(handlers), payload] {
    for (const auto& handler : handlers) handler(payload);
  });
}

Result<WindowLabel> LinuxApp::createWebViewWindow(WebViewWindowOptions options) {
  return dispatcher_.call<WindowLabel>(
      [this, options = std::move(options)]() mutable { return createOnMainThread(std::move(options)); });
}

Result<WindowLabel> LinuxApp::createOnMainThread(WebViewWindowOptions options) {
  if (options.label.empty()) return fail("a window needs a label");
  if (windows_.contains(options.label)) return fail("a window labelled " + options.label + " exists already");
  // The web context is built along with the first window and shared by the later ones.
  if (!context_) {
    WebContextOptions contextOptions;
    contextOptions.extensionDirectory = defaultExtensionDirectory();
    contextOptions.embeddedPage = config_.embeddedPage;
    contextOptions.applicationName = config_.buildPackageName;
    contextOptions.versionMajor = static_cast<unsigned>(config_.version.major);
    contextOptions.versionMinor = static_cast<unsigned>(config_.version.minor);
    contextOptions.versionPatch = static_cast<unsigned>(config_.version.patch);
    contextOptions.automation = launch_.automation;
    // Automation gets the main window's view if there is one, otherwise the first in the map.
    contextOptions.automationView = [this] {
      auto* main = viewOf(std::string(kMainWindowLabel));
      return main ? main : firstView();
    };
    context_ = VL_TRY(WebContext::create(std::move(contextOptions)));
  }
  // Copied now because options is moved into the window on the next line, while the label is still
  // needed afterwards.
  std::string label = options.label;
  windows_[label] = std::make_unique<WebViewWindow>(*this, *context_, std::move(options));
  // labels_ mirrors the keys of windows_ for other threads. The label goes in only after the
  // window is constructed, so findWindow can't report a half-built one.
  std::lock_guard lock(labelsMutex_);
  labels_.insert(label);
  return label;
}

// Reads the mirrored labels and so doesn't wait for the main thread. The window may be gone by the
// time the answer is used, which is why onWindow looks it up again.
std::optional<WindowLabel> LinuxApp::findWindow(const std::string& label) {
  std::lock_guard lock(labelsMutex_);
  if (labels_.contains(label)) return label;
  return std::nullopt;
}

// The lookup happens inside the dispatched closure, so a window closed in the meantime gives an
// error rather than a dangling reference.
Result<void> LinuxApp::onWindow(const WindowLabel& label,
                                std::function<Result<void>(WebViewWindow&)> action) {
  return dispatcher_.call<void>([this, label, action = std::move(action)]() -> Result<void> {
    auto found = windows_.find(label);
    if (found == windows_.end()) return fail("there is no window labelled " + label);
    return action(*found->second);
  });
}

Result<void> LinuxApp::navigateTo(const WindowLabel& window, const Url& url) {
  return onWindow(window, [url](WebViewWindow& target) {
    target.load(url);
    return success();
  });
}

Result<void> LinuxApp::unminimizeWindow(const WindowLabel& window) {
  return onWindow(window, [](WebViewWindow& target) {
    target.deiconify();
    return success();
  });
}

Result<void> LinuxApp::focusWindow(const WindowLabel& window) {
  return onWindow(window, [](WebViewWindow& target) {
    target.present();
    return success();
  });
}

Result<std::vector<std::string>> LinuxApp::launchUrls() {
  std::vector<std::string> urls;
  for (std::size_t i = 1; i < launch_.args.size(); ++i) {
    auto url = parseUrl(launch_.args[i]);
    if (!url) continue;
    const auto& schemes = launch_.deepLinkSchemes;
    if (std::find(schemes.begin(), schemes.end(), url->scheme) != schemes.end()) urls.push_back(url->text);
  }
  return urls;
}

Result<void> LinuxApp::openWithSystem(const std::string& url) {
  // GLib expects the error pointer to start as null and fills it on failure; GErrorPtr then frees
  // it on return.
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) return success();
  GErrorPtr error(raw);
  return fail(error ? error->message : "the system could not open " + url);
}

// The thread is detached and nothing joins it, so a task must own or keep alive whatever it uses.
void LinuxApp::spawnTask(std::function<void()> task) {
  std::thread([task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // A detached task has nobody to report to; its failure must not end the program.
    }
  }).detach();
}

void LinuxApp::runOnMainThread(std::function<void()> closure) { dispatcher_.post(std::move(closure)); }

std::future<void> LinuxApp::runBlockingJob(std::function<void()> job) {
  // One thread per job: the host runs very few of them, so a pool would only add waiting.
  std::packaged_task<void()> task(std::move(job));
  // The future must be taken before the task moves into its thread. An exception from the job is
  // stored and comes out of the future's get().
  auto future = task.get_future();
  std::thread(std::move(task)).detach();
  return future;
}

// Returns at once; the parent is looked up when the closure runs, and without a main window the
// dialog has no parent. If the dispatcher stops first, done is never called.
void LinuxApp::showMessageDialog(MessageDialog dialog, std::function<void(bool accepted)> done) {
  dispatcher_.post([this, dialog = std::move(dialog), done = std::move(done)]() mutable {
    auto found = windows_.find(std::string(kMainWindowLabel));
    GtkWidget* parent = found != windows_.end() ? found->second->widget() : nullptr;
    presentMessageDialog(parent, dialog, std::move(done));
  });
}

Result<std::optional<UpdateRelease>> LinuxApp::checkForUpdate() {
  if (!updater_) return fail("the updater is not available");
  return updater_->check();
}

Result<void> LinuxApp::installUpdate(const UpdateRelease& release) {
  if (!updater_) return fail("the updater is not available");
  return updater_->install(release);
}

void LinuxApp::restartApp() {
  if (updater_) updater_->restart();
  // Without an updater there is no installation to switch to: start the program file again in place of this
  // process; the lock and socket close on exec.
  std::vector<char*> argv;
  // The pointers refer to the strings in launch_.args, which must stay untouched until execv; the
  // closing null marks the end of the list.
  for (auto& arg : launch_.args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
  // Reached only when execv fails, as a successful call doesn't return. _exit skips exit handlers
  // and static destructors.
  _exit(1);
}

std::optional<RollbackNotice> LinuxApp::takeRollbackNotice() {
  return updater_ ? updater_->takeRollbackNotice() : std::nullopt;
}

const SemVer& LinuxApp::packageVersion() const { return config_.version; }

WebKitWebView* LinuxApp::viewOf(const std::string& label) {
  auto found = windows_.find(label);
  return found != windows_.end() ? found->second->view() : nullptr;
}

// The map is sorted by label, so "first" means alphabetical, not oldest: "help" comes before
// "main".
WebKitWebView* LinuxApp::firstView() { return windows_.empty() ? nullptr : windows_.begin()->second->view(); }

void LinuxApp::windowLoaded(const std::string& label) {
  // Confirms once per run: other windows and later loads of the main window return here.
  if (label != "main" || startConfirmed_) return;
  startConfirmed_ = true;
  if (updater_) updater_->confirmStarted();
}

void LinuxApp::windowDestroyed(const std::string& label) {
  {
    std::lock_guard lock(labelsMutex_);
    labels_.erase(label);
  }
  // The window moves into a shared_ptr because std::function requires a copyable closure, which a
  // unique_ptr capture would not be.
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  // Freed after the signal returns: the window object is still on the stack of its destroy handler.
  dispatcher_.post([doomed = std::shared_ptr<WebViewWindow>(std::move(found->second))] {});
  // Only the emptied slot is removed here, since the window itself now belongs to the posted
  // closure.
  windows_.erase(found);
  if (windows_.empty()) gtk_main_quit();
}

void LinuxApp::shutdown() {
  // Stopping first drops queued closures that could still use the windows and releases callers
  // waiting on other threads.
  dispatcher_.stop();
  // The handlers are swapped into this local so that they are destroyed on return, outside the
  // lock and after the windows and the context are gone.
  decltype(listeners_) listeners;
  {
    std::lock_guard lock(eventsMutex_);
    listeners.swap(listeners_);
    closed_ = true;
  }
  // The windows' deciders and new-window handlers hold the app's handle too.
  windows_.clear();
  // Goes after the windows, which were constructed with a reference to it.
  context_.reset();
}

}  // namespace vl::platform::linux_gtk
