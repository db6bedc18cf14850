#pragma once

// Which permissions documents in the main view get: exactly the features that the desktop page's app
// frames are allowed by their `allow` list (microphone, camera, clipboard read and write, fullscreen,
// display capture), and only for documents of the suite or of the partner app. Everything else is
// refused. Pure logic over a parsed origin, so that tests need no web view.

#include <string>
#include <string_view>
#include <vector>

#include "navigation_policy.h"
#include "platform/platform.h"

namespace vl {

struct PermissionOrigins {
  std::vector<std::string> webSchemes;       // the schemes the hosts below apply to
  std::vector<std::string> suiteHosts;       // equal
  std::vector<std::string> suiteSubdomains;  // the host ends with one (each starts with ".")
  std::string partnerHost;                   // equal
};

// The suite's hosts of the navigation policy and the partner app's host.
PermissionOrigins makePermissionOrigins(const AllowedDestinations& destinations,
                                        std::string_view partnerHost);

// The origins of this build's profile.
const PermissionOrigins& shippedPermissionOrigins();

// True only for a kind of the frames' allow list asked for by a suite or partner origin.
bool judgePermission(const PermissionOrigins& origins, platform::PermissionKind kind, const Url& origin);

}  // namespace vl
