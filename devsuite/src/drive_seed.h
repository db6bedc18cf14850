#pragma once

#include <filesystem>
#include <string>

#include "context.h"

namespace vl::devsuite {

// Fills the demo account's drive with folders and files of every kind the viewers handle (see
// devsuite/seed/), some starred, shared or in the Trash. Does nothing when the user already has nodes,
// so seeding twice changes nothing.
Result<void> seedDemoDrive(Context& ctx, const std::string& userId);

// The same with the build-time media taken from `mediaDir` (tests point it elsewhere).
Result<void> seedDemoDrive(Context& ctx, const std::string& userId, const std::filesystem::path& mediaDir);

}  // namespace vl::devsuite
