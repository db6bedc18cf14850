/*
 * Simulates windows, events, dialogs, tasks and updates in plain containers and logs the host's
 * calls as text. An operation that can be made to fail logs its line first and then asks
 * takeFailure whether to stop. mutex_ is not recursive and both record and takeFailure lock it
 * themselves, so neither may be called while it is held. Callbacks are copied or moved out under
 * the lock and run after its release, because they may call straight back into the app.
 * FakeBackend keeps the definition given to build, and the application it returns runs the setup
 * step from there with the app's handle.
 */
#include "fake_backend.h"

#include <utility>

namespace vl::platform::fake {

FakeApp::FakeApp(SemVer version) : version_(std::move(version)) {}

AppHandle FakeApp::handle() {
  // An aliasing pointer with no owner: copies point at this app but never keep it alive.
  return AppHandle(std::shared_ptr<App>(), this);
}

// Returns a copy made under the lock, so a test can read it while a blocking job on another thread
// adds lines.
std::vector<std::string> FakeApp::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeApp::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::optional<FakeWindow> FakeApp::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second;
}

std::vector<MessageDialog> FakeApp::dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

std::vector<UpdateRelease> FakeApp::installed() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

std::optional<std::string> FakeApp::focusedWindow() const {
  std::lock_guard lock(mutex_);
  return focused_;
}

// A new setting replaces the earlier one for the same operation. With times 2 the next two calls
// fail and the third goes through; with times 0 none fails; a negative count is never used up.
void FakeApp::failOperation(Op op, std::string message, int times) {
  std::lock_guard lock(mutex_);
  failures_[op] = {std::move(message), times};
}

void FakeApp::setLaunchUrls(std::vector<std::string> urls) {
  std::lock_guard lock(mutex_);
  launchUrls_ = std::move(urls);
}

void FakeApp::emit(const std::string& name, const std::string& payload) {
  // Handlers are copied out first because one may add a listener or call the app, which takes the
  // lock again. A listener added during delivery misses this event. Handlers of one name run in
  // the order they were registered.
  std::vector<std::function<void(const std::string&)>> handlers;
  {
    std::lock_guard lock(mutex_);
    const auto [first, last] = listeners_.equal_range(name);
    for (auto it = first; it != last; ++it) handlers.push_back(it->second);
  }
  for (const auto& handler : handlers) handler(payload);
}

void FakeApp::minimize(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (auto found = windows_.find(label); found != windows_.end()) found->second.minimized = true;
  // Minimising a window that does not have the focus leaves the focus where it was.
  if (focused_ == label) focused_.reset();
}

bool FakeApp::pageNavigates(const std::string& label, const std::string& url) {
  // The real backend refuses what does not parse before any decider is asked.
  const auto parsed = parseUrl(url);
  // Text that does not parse returns false without reaching load, so it leaves no entry in
  // refusedLoads.
  return parsed && load(label, *parsed);
}

NewWindowDecision FakeApp::pageOpensWindow(const std::string& label, const std::string& url) {
  // Stays empty for an unknown label, which then ends in Refuse just like a window without a
  // handler.
  std::function<NewWindowDecision(const Url&, const WindowFeatures&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (auto found = windows_.find(label); found != windows_.end())
      handler = found->second.options.onNewWindow;
  }
  const auto parsed = parseUrl(url);
  if (!handler || !parsed) return NewWindowDecision::Refuse;
  return handler(*parsed, WindowFeatures{});
}

void FakeApp::queueDialogEnd(DialogEnd end) {
  std::lock_guard lock(mutex_);
  dialogEnds_.push_back(end);
}

// Ends the dialog that has been open longest and does nothing when none is open. The entry leaves
// the queue under the lock, so two threads calling at once end two different dialogs.
void FakeApp::endDialog(DialogEnd end) {
  std::optional<OpenDialog> open;
  {
    std::lock_guard lock(mutex_);
    if (openDialogs_.empty()) return;
    open = std::move(openDialogs_.front());
    openDialogs_.pop_front();
  }
  finishDialog(*open, end);
}

// Each line is recorded before the callback runs, so in calls() it precedes whatever the callback
// makes the host do. Later and Close both answer false and differ only in the recorded line.
void FakeApp::finishDialog(const OpenDialog& open, DialogEnd end) {
  const std::string& title = open.dialog.title;
  switch (end) {
    case DialogEnd::Accept:
      record("dialog " + title + ": " + open.dialog.okLabel.value_or("OK"));
      open.done(true);
      break;
    case DialogEnd::Later:
      record("dialog " + title + ": " + open.dialog.cancelLabel.value_or("(no such button)"));
      open.done(false);
      break;
    case DialogEnd::Close:
      record("dialog " + title + ": closed");
      open.done(false);
      break;
    case DialogEnd::NoAnswer:
      record("dialog " + title + ": no answer");
      // The callback is destroyed here, outside the lock, never called.
      break;
  }
}

// This result counts only while no check hook is set and no failure is due for CheckForUpdate.
void FakeApp::setUpdateCheck(Result<std::optional<UpdateRelease>> result) {
  std::lock_guard lock(mutex_);
  updateCheck_ = std::move(result);
}

void FakeApp::setInstallResult(Result<void> result) {
  std::lock_guard lock(mutex_);
  installResult_ = std::move(result);
}

void FakeApp::setUpdateHooks(UpdateHooks hooks) {
  std::lock_guard lock(mutex_);
  updateHooks_ = std::move(hooks);
}

void FakeApp::setRollbackNotice(RollbackNotice notice) {
  std::lock_guard lock(mutex_);
  rollbackNotice_ = std::move(notice);
}

std::size_t FakeApp::pendingTasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

// Takes one task at a time and runs it unlocked, so a task may spawn another, which this same call
// then runs too. It returns once the queue is empty.
void FakeApp::runSpawnedTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void FakeApp::record(std::string line) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(line));
}

std::optional<Error> FakeApp::takeFailure(Op op) {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(op);
  if (found == failures_.end() || found->second.second == 0) return std::nullopt;
  // Only positive counts go down. A count of 1 becomes 0 here and still fails this call; the entry
  // stays in the map, and the test above lets the next call pass.
  if (found->second.second > 0) --found->second.second;
  return fail(found->second.first);
}

// Asks the decider unlocked, since deciding may open the address with the system, which records a
// call and so takes the lock. An unknown label gives false; a window without a decider allows
// everything.
bool FakeApp::load(const std::string& label, const Url& url) {
  std::function<bool(const Url&)> decide;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return false;
    decide = found->second.options.decideNavigation;
  }
  const bool allowed = !decide || decide(url);
  std::lock_guard lock(mutex_);
  // Looked up again because the window may have been replaced while the lock was free, which would
  // leave the earlier iterator dangling.
  if (auto found = windows_.find(label); found != windows_.end()) {
    if (allowed) {
      found->second.currentUrl = url.text;
    } else {
      found->second.refusedLoads.push_back(url.text);
    }
  }
  return allowed;
}

void FakeApp::listenEvent(const std::string& name, std::function<void(const std::string&)> handler) {
  record("listenEvent " + name);
  std::lock_guard lock(mutex_);
  listeners_.emplace(name, std::move(handler));
}

Result<WindowLabel> FakeApp::createWebViewWindow(WebViewWindowOptions options) {
  record("createWebViewWindow " + options.label + " " + options.url.text);
  if (auto failure = takeFailure(Op::CreateWebViewWindow)) return *failure;
  // Both are copied because options is moved into the window below, while load still needs them
  // afterwards.
  const std::string label = options.label;
  const Url first = options.url;
  {
    std::lock_guard lock(mutex_);
    FakeWindow window;
    window.options = std::move(options);
    // A window that already has this label is replaced, and its currentUrl and refusedLoads start
    // empty again.
    windows_[label] = std::move(window);
    focused_ = label;
  }
  // The first load passes through the window's decider like every other.
  load(label, first);
  // Creation succeeds even when the decider refuses the first address: currentUrl then stays empty
  // and the address is in refusedLoads.
  return label;
}

std::optional<WindowLabel> FakeApp::findWindow(const std::string& label) {
  record("findWindow " + label);
  // The failure's message is dropped, as an empty optional can only say that nothing was found.
  if (takeFailure(Op::FindWindow)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!windows_.contains(label)) return std::nullopt;
  return label;
}

Result<void> FakeApp::navigateTo(const WindowLabel& window, const Url& url) {
  record("navigateTo " + window + " " + url.text);
  // A failure set by the test wins over the check for an unknown window.
  if (auto failure = takeFailure(Op::NavigateTo)) return *failure;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(window)) return fail("no such window");
  }
  // As on the real platform the request succeeds once the load is started; the window's decider may
  // still refuse it, which shows in refusedLoads.
  load(window, url);
  return success();
}

Result<void> FakeApp::unminimizeWindow(const WindowLabel& window) {
  record("unminimizeWindow " + window);
  if (auto failure = takeFailure(Op::UnminimizeWindow)) return *failure;
  std::lock_guard lock(mutex_);
  auto found = windows_.find(window);
  if (found == windows_.end()) return fail("no such window");
  found->second.minimized = false;
  return success();
}

Result<void> FakeApp::focusWindow(const WindowLabel& window) {
  record("focusWindow " + window);
  if (auto failure = takeFailure(Op::FocusWindow)) return *failure;
  std::lock_guard lock(mutex_);
  if (!windows_.contains(window)) return fail("no such window");
  // Does not touch minimized, so a minimised window stays so until unminimizeWindow is called.
  focused_ = window;
  return success();
}

Result<std::vector<std::string>> FakeApp::launchUrls() {
  record("launchUrls");
  if (auto failure = takeFailure(Op::LaunchUrls)) return *failure;
  std::lock_guard lock(mutex_);
  return launchUrls_;
}

Result<void> FakeApp::openWithSystem(const std::string& url) {
  record("openWithSystem " + url);
  if (auto failure = takeFailure(Op::OpenWithSystem)) return *failure;
  return success();
}

void FakeApp::spawnTask(std::function<void()> task) {
  record("spawnTask");
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

// Runs the closure at once on the calling thread, so its effects are there when this returns.
void FakeApp::runOnMainThread(std::function<void()> closure) {
  record("runOnMainThread");
  closure();
}

std::future<void> FakeApp::runBlockingJob(std::function<void()> job) {
  record("runBlockingJob");
  if (auto failure = takeFailure(Op::RunBlockingJob)) {
    // The failure travels in the future, so the caller meets it as an exception from get() and not
    // at this call.
    std::promise<void> failed;
    failed.set_exception(std::make_exception_ptr(std::runtime_error(failure->message)));
    return failed.get_future();
  }
  // A thread of its own, as on the real pool: the job may wait for something the test does later.
  return std::async(std::launch::async, std::move(job));
}

void FakeApp::showMessageDialog(MessageDialog dialog, std::function<void(bool accepted)> done) {
  record("showMessageDialog " + dialog.title);
  std::optional<DialogEnd> end;
  // Takes a copy of dialog, which is moved into dialogs_ below. open itself is moved only on the
  // path that returns, so it is still whole for finishDialog.
  OpenDialog open{dialog, std::move(done)};
  {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(std::move(dialog));
    if (dialogEnds_.empty()) {
      openDialogs_.push_back(std::move(open));
      return;
    }
    end = dialogEnds_.front();
    dialogEnds_.pop_front();
  }
  finishDialog(open, *end);
}

Result<std::optional<UpdateRelease>> FakeApp::checkForUpdate() {
  record("checkForUpdate");
  if (auto failure = takeFailure(Op::CheckForUpdate)) return *failure;
  std::function<Result<std::optional<UpdateRelease>>()> hook;
  {
    std::lock_guard lock(mutex_);
    // The hook is run after the lock is released, so it can take its time or use the app.
    if (!updateHooks_.check) return updateCheck_;
    hook = updateHooks_.check;
  }
  return hook();
}

std::optional<RollbackNotice> FakeApp::takeRollbackNotice() {
  std::lock_guard lock(mutex_);
  // Empties the field in the same step, so a second call returns nothing until a test sets another
  // notice.
  return std::exchange(rollbackNotice_, std::nullopt);
}

Result<void> FakeApp::installUpdate(const UpdateRelease& release) {
  record("installUpdate " + release.version);
  std::function<Result<void>(const UpdateRelease&)> hook;
  {
    std::lock_guard lock(mutex_);
    // Noted before any failure is looked at, so installed() lists attempts, including those that
    // failed. After that a set failure comes first, then the hook, then the fixed result.
    installed_.push_back(release);
    hook = updateHooks_.install;
  }
  if (auto failure = takeFailure(Op::InstallUpdate)) return *failure;
  if (hook) return hook(release);
  std::lock_guard lock(mutex_);
  return installResult_;
}

void FakeApp::restartApp() {
  record("restartApp");
  throw RestartRequested();
}

const SemVer& FakeApp::packageVersion() const { return version_; }

// Written without the lock, and packageVersion returns a reference to the same field, so set it
// before other threads can read it.
void FakeApp::setPackageVersion(SemVer version) { version_ = std::move(version); }

// The built application: run() calls the setup step once, as the real event loop does when ready.
class FakeApplication : public Application {
 public:
  // Holds a plain reference, so the backend must outlive the application it built.
  explicit FakeApplication(FakeBackend& backend) : backend_(backend) {}

  int run() override {
    backend_.calls_.emplace_back("run");
    auto setup = backend_.definition_.setup;
    if (!setup) return backend_.exitStatus_;
    auto result = setup(backend_.app_->handle());
    if (!result) {
      backend_.calls_.push_back("setup failed: " + result.error().message);
      // A failed setup gives 1 whatever exit status the test chose.
      return 1;
    }
    return backend_.exitStatus_;
  }

 private:
  FakeBackend& backend_;
};

FakeBackend::FakeBackend() : app_(std::make_shared<FakeApp>()) {}

FakeBackend::~FakeBackend() = default;

// Does nothing before build, when the definition has no services. It must return after the first
// match, because the arguments have been moved away.
void FakeBackend::secondLaunch(std::vector<std::string> args, std::string cwd) {
  for (const auto& service : definition_.services) {
    if (service.name == vl::service::kSingleInstance && service.onSecondLaunch) {
      service.onSecondLaunch(app_->handle(), std::move(args), std::move(cwd));
      return;
    }
  }
}

Result<std::unique_ptr<Application>> FakeBackend::build(AppDefinition definition, const HostConfig& config) {
  // Joins the service names with commas in registration order, so services a and b are recorded as
  // "build a,b".
  std::string names;
  for (const auto& service : definition.services) names += (names.empty() ? "" : ",") + service.name;
  calls_.push_back("build " + names);
  definition_ = std::move(definition);
  config_ = config;
  // Checked after the definition and configuration are stored, so a test can inspect both even
  // when the build fails.
  if (buildFailure_) return fail(*buildFailure_);
  app_->setPackageVersion(config.version);
  return std::unique_ptr<Application>(std::make_unique<FakeApplication>(*this));
}

void FakeBackend::fatal(const std::string& message) {
  calls_.push_back("fatal " + message);
  throw FatalStop(message);
}

}  // namespace vl::platform::fake
