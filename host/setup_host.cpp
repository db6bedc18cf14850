/*
 * Turns a set of start settings into a running main window with its deep-link routing and
 * background task. Links take two paths, the app-wide event while the program runs and the launch
 * arguments once at start, and both end in handleDeepLink with the same start URL. The window's
 * deciders hold no rules of their own: they pass each question on to the policy functions.
 */
#include "setup_host.h"

#include "app_permissions.h"
#include "deep_link.h"
#include "host_settings.h"
#include "update_task.h"

namespace vl {
namespace {

void listenForDeepLinks(const platform::AppHandle& app, const std::string& startUrl) {
  // Captured by value because the listener outlives this call: the one-argument setupHost passes
  // temporary settings that are gone once it returns.
  app->listenEvent(std::string(kDeepLinkEvent), [app, startUrl](const std::string& payload) {
    const auto links = parseDeepLinkPayload(payload);
    if (!links) return;  // a malformed payload is ignored whole
    for (const auto& link : *links) handleDeepLink(app, link, startUrl);
  });
}

platform::WebViewWindowOptions mainWindowOptions(const platform::AppHandle& app, const Url& startUrl,
                                                 const AllowedDestinations& destinations) {
  platform::WebViewWindowOptions options;
  options.label = std::string(kMainWindowLabel);
  options.url = startUrl;
  options.title = std::string(settings::kProductName);
  options.innerSize = {1440, 900};
  options.minInnerSize = {900, 600};
  options.topLevelInitScripts = {std::string(kDesktopFlagScript)};
  // The destinations are copied for the same reason, since navigations are judged long after setup
  // has returned.
  options.decideNavigation = [app, destinations](const Url& url) {
    return decideNavigation(app, destinations, url);
  };
  options.onNewWindow = [app](const Url& url, const platform::WindowFeatures& features) {
    return handleNewWindow(app, url, features);
  };
  options.decidePermission = [](platform::PermissionKind kind, const Url& origin) {
    return judgePermission(shippedPermissionOrigins(), kind, origin);
  };
  return options;
}

void deliverLaunchUrls(const platform::AppHandle& app, const std::string& startUrl) {
  auto urls = app->launchUrls();
  if (!urls) return;  // the deep-link service's error is not the start's concern
  for (const auto& text : *urls) {
    // Each URL stands alone here: if the second of three does not parse, the first and third are
    // still routed.
    if (const auto link = parseUrl(text)) handleDeepLink(app, *link, startUrl);
  }
}

}  // namespace

SetupSettings shippedSetupSettings() {
  return SetupSettings{
      .startUrl = std::string(settings::kStartUrl),
      .destinations = shippedDestinations(),
      .backgroundTask = [](const platform::AppHandle& app) { runUpdateTask(app); },
  };
}

Result<void> setupHost(const platform::AppHandle& app, const SetupSettings& settings) {
  // The listener exists before the window so that no event is lost unseen; one that arrives before the
  // window is dropped by handleDeepLink, and the launch URLs are delivered after the window exists.
  listenForDeepLinks(app, settings.startUrl);

  // Checked before the window and the task exist, so a bad start URL fails the setup with neither
  // created.
  const auto startUrl = parseUrl(settings.startUrl);
  if (!startUrl) return fail("the start URL '" + settings.startUrl + "' is not an absolute URL");

  VL_TRY(app->createWebViewWindow(mainWindowOptions(app, *startUrl, settings.destinations)));

  if (settings.backgroundTask) {
    // The worker may still run after the settings are gone, so it takes its own copy of the task.
    app->spawnTask([app, task = settings.backgroundTask] { task(app); });
  }

  deliverLaunchUrls(app, settings.startUrl);
  return success();
}

Result<void> setupHost(const platform::AppHandle& app) { return setupHost(app, shippedSetupSettings()); }

}  // namespace vl
