// A small program over the Linux backend alone, for the functional tests of what the real host never
// shows: documents of the host's own origin (the command bridge's allowed path) and the platform's
// behaviour under a decider that allows everything. It mirrors the host's assembly: the six services
// in the host's order, one window labelled "main" with the desktop flag script.
//
// Environment: VL_HARNESS_URL, the main window's first URL (default: the host's own origin);
// VL_HARNESS_DIALOG, "custom" or "default": once the window is up, a worker thread asks for a message
// dialog with the buttons "Install" and "Later", or with the platform's single button;
// VL_HARNESS_DEEP_LINK_SETTINGS and VL_HARNESS_UPDATER_SETTINGS replace those services' settings;
// VL_HARNESS_ORDER: once the window is up, a worker mixes closures for the main thread with window
// operations that it waits for, and the main thread reports the order in which the closures ran.
// Standard output, one line each, for the tests to read: "ready", "second-launch <args JSON>",
// "new-window <url>", "dialog accepted=<true|false>",
// "order <n,n,...> main=<true|false>", and once the loop has ended and the application is gone,
// "app released=<true|false>": whether anything still kept the app alive.

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform.h"

namespace {

using namespace vl;
using namespace vl::platform;

// The host's own origin serves one probe document that calls the bridge and reports every answer,
// plus a frame of its own origin that does the same.
constexpr const char* kProbePage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge probe</title></head><body>
<script>
window.__bridge = {};
function ask(command, key) {
  return new Promise((resolve) => {
    __vlCommand(JSON.stringify({ command, args: {} }), (text) => { window.__bridge[key || command] = JSON.parse(text); resolve(); });
  });
}
window.__bridgeDone = Promise.all(['window.title', 'app.version', 'dialog.message', 'updater.check', 'process.exit', 'no.such.command'].map((c) => ask(c)));
// Inside a frame, the answers go to the embedding document, which cannot read them otherwise.
window.__bridgeDone.then(() => { if (parent !== window) parent.postMessage({ bridge: window.__bridge }, '*'); });
</script>
</body></html>)";

std::optional<std::string> servePage(std::string_view path) {
  if (path == "/index.html") return std::string(kProbePage);
  return std::nullopt;
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

HostConfig harnessConfig() {
  HostConfig config;
  config.productName = "Velmora Desktop";
  config.version = *parseSemVer(VL_HARNESS_VERSION);
  config.identifier = "com.velmora.desktop";
  config.packageName = "Velmora Desktop";
  config.buildPackageName = "velmora-desktop";
  config.serviceSettings["deep-link"] = R"({"desktop":{"schemes":["velmoradesktop"]}})";
  nlohmann::json updater;
  updater["endpoints"] = nlohmann::json::array({VL_HARNESS_UPDATE_ENDPOINT});
  updater["pubkey"] = VL_HARNESS_UPDATE_PUBKEY;
  config.serviceSettings["updater"] = updater.dump();
  // Settings given by a test replace the good ones, to show that bad ones stop the start.
  if (const char* deepLink = std::getenv("VL_HARNESS_DEEP_LINK_SETTINGS"))
    config.serviceSettings["deep-link"] = deepLink;
  if (const char* updaterSettings = std::getenv("VL_HARNESS_UPDATER_SETTINGS")) {
    config.serviceSettings["updater"] = updaterSettings;
  }
  config.grants.push_back(CommandGrant{"main",
                                       true,
                                       {"core:default", "core:app:default", "core:window:default",
                                        "core:event:default", "opener:default", "deep-link:default"}});
  config.embeddedPage = servePage;
  return config;
}

// Dialogs are asked for from a worker, as the update task does.
void askFromWorker(const AppHandle& app, const std::string& style) {
  app->spawnTask([app, style] {
    MessageDialog dialog{"Update available", "Velmora Desktop 9.9.9 is available.", DialogKind::Info, {}, {}};
    if (style == "custom") {
      dialog.okLabel = "Install";
      dialog.cancelLabel = "Later";
    }
    app->showMessageDialog(
        dialog, [](bool accepted) { say(std::string("dialog accepted=") + (accepted ? "true" : "false")); });
  });
}

// Every fifth step is a navigation the worker waits for; the others are closures it only queues. The
// closures record their step and whether they ran on the thread that runs the setup step.
void mixFromWorker(const AppHandle& app, const Url& start) {
  auto mainThread = std::this_thread::get_id();
  auto steps = std::make_shared<std::vector<int>>();  // touched on the main thread only
  auto onMain = std::make_shared<bool>(true);
  app->spawnTask([app, start, mainThread, steps, onMain] {
    for (int step = 1; step <= 30; ++step) {
      auto record = [step, mainThread, steps, onMain] {
        steps->push_back(step);
        *onMain = *onMain && std::this_thread::get_id() == mainThread;
      };
      if (step % 5 == 0) {
        auto navigated = app->navigateTo("main", withQuery(start, "step=" + std::to_string(step)));
        if (!navigated) say("navigation failed: " + navigated.error().message);
        // The navigation ran after every closure queued before it; the main thread has written
        // nothing since, because the worker queued nothing while it waited.
        if (steps->size() != static_cast<std::size_t>(step - 1)) say("navigation overtook queued closures");
        if (app->findWindow("main")) static_cast<void>(app->focusWindow("main"));
      }
      app->runOnMainThread(record);
    }
    app->runOnMainThread([steps, onMain] {
      std::string order;
      for (int step : *steps) order += (order.empty() ? "" : ",") + std::to_string(step);
      say("order " + order + " main=" + (*onMain ? "true" : "false"));
    });
  });
}

Result<void> setup(const AppHandle& app) {
  // As the host does, an app-wide listener whose closure keeps a copy of the app's handle.
  app->listenEvent("deep-link://new-url", [app](const std::string&) { (void)app->findWindow("main"); });
  const char* url = std::getenv("VL_HARNESS_URL");
  auto start = parseUrl(url && *url ? url : "vlhost://app/index.html");
  if (!start) return fail("VL_HARNESS_URL does not parse");
  WebViewWindowOptions options;
  options.label = "main";
  options.url = *start;
  options.title = "Velmora Desktop";
  options.innerSize = {1440, 900};
  options.minInnerSize = {900, 600};
  options.topLevelInitScripts = {"window.__VL_DESKTOP_APP = true;"};
  options.decideNavigation = [](const Url&) { return true; };
  options.onNewWindow = [](const Url& target, const WindowFeatures&) {
    say("new-window " + target.text);
    return NewWindowDecision::Refuse;
  };
  VL_TRY(app->createWebViewWindow(std::move(options)));
  if (const char* dialog = std::getenv("VL_HARNESS_DIALOG")) askFromWorker(app, dialog);
  if (std::getenv("VL_HARNESS_ORDER")) mixFromWorker(app, *start);
  say("ready");
  return success();
}

void onSecondLaunch(const AppHandle& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
  say("second-launch " + nlohmann::json(args).dump());
  if (auto main = app->findWindow("main")) static_cast<void>(app->focusWindow(*main));
}

}  // namespace

int main(int argc, char** argv) {
  auto backend = makeSystemBackend(argc, argv);
  std::weak_ptr<App> seenApp;
  AppBuilder builder;
  builder.service({"updater", {}})
      .service({"dialog", {}})
      .service({"process", {}})
      .service({"single-instance", onSecondLaunch})
      .service({"deep-link", {}})
      .service({"opener", {}})
      // The app as the setup step saw it, to tell at the end whether the application let it go.
      .setup([&seenApp](const AppHandle& app) {
        seenApp = app;
        return setup(app);
      });
  auto application = backend->build(builder.take(), harnessConfig());
  if (!application) backend->fatal("error while running Velmora Desktop: " + application.error().message);
  const int status = (*application)->run();
  application->reset();
  say(std::string("app released=") + (seenApp.expired() ? "true" : "false"));
  return status;
}
