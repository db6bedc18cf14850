#pragma once

// The compiled-in host configuration record, generated from the build profile.

#include <string_view>

#include "host_config.h"
#include "result.h"

namespace vl {

// Builds the whole record once at start. Fails only when the version does not parse as a semantic
// version.
Result<HostConfig> buildHostConfig();

// The same record with another version text; start-up tests use it to show that a version that does
// not parse stops the start.
Result<HostConfig> buildHostConfigWithVersion(std::string_view versionText);

}  // namespace vl
