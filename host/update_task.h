#pragma once

// The background update task: asks the platform for a newer release, offers it to the user and
// installs it when accepted. Spawned once by the host's setup step.

#include "platform/platform.h"

namespace vl {

// Runs to completion on the calling (worker) thread; never throws.
void runUpdateTask(const platform::AppHandle& app);

}  // namespace vl
