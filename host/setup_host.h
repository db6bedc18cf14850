#pragma once

// The host's setup step, run once on the main thread when the event loop is ready: it listens for
// deep links, opens the main window on the start URL, starts the update task and routes the launch
// URLs.

#include <functional>
#include <string>

#include "navigation_policy.h"
#include "platform/platform.h"

namespace vl {

inline constexpr std::string_view kDesktopFlagScript = "window.__VL_DESKTOP_APP = true;";

// What setupHost takes from the build profile; tests substitute their own.
struct SetupSettings {
  std::string startUrl;
  AllowedDestinations destinations;
  // The detached background task started once per launch (the update task in the product).
  std::function<void(platform::AppHandle)> backgroundTask;
};

// The settings of this build's profile, with the update task.
SetupSettings shippedSetupSettings();

Result<void> setupHost(const platform::AppHandle& app, const SetupSettings& settings);
Result<void> setupHost(const platform::AppHandle& app);

}  // namespace vl
