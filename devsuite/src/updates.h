#pragma once

// The update server of the dev profile, on the site address:
//   GET /desktop/updates/latest.json  the published manifest (<data-dir>/updates/latest.json), or 204 No
//                                     Content while nothing is published
//   GET /desktop/updates/<name>       a published file of <data-dir>/updates/ (archives, signatures)
// Releases are published by writing files into <data-dir>/updates/ (scripts/release.sh writes exactly
// these files); the tests swap them between requests. Registered by Suite before the static site.

#include <filesystem>
#include <optional>
#include <string_view>

#include "context.h"

namespace vl::devsuite {

void registerUpdateRoutes(Servers& servers, Context& ctx);

// The published file `name` names, or nullopt when the name could leave the updates folder (a
// separator, a leading dot, anything but letters, digits, ".", "-" and "_") or names no regular file.
std::optional<std::filesystem::path> resolveUpdateFile(const std::filesystem::path& updatesDir,
                                                       std::string_view name);

}  // namespace vl::devsuite
