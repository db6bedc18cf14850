#pragma once

// The host's entry: assembles the application from the platform, its six services, the setup step and
// the compiled-in configuration, and runs the event loop.

#include <functional>

#include "platform/platform.h"

namespace vl {

inline constexpr std::string_view kFatalStartMessage = "error while running Velmora Desktop";

using ConfigLoader = std::function<Result<HostConfig>()>;

// Returns the event loop's exit status. A failure to load the configuration or to build the
// application stops the program through backend.fatal.
int runHost(platform::Backend& backend, const ConfigLoader& loadConfig);
int runHost(platform::Backend& backend);

}  // namespace vl
