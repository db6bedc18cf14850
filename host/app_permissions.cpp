/*
 * Decides whether a document's origin may have a permission it asks for. The host lists come from
 * the navigation policy's destinations, with one partner host added, and are held in a
 * PermissionOrigins. A request passes only if its kind is in the fixed allow list and its origin
 * matches by scheme and host; the two tests are independent, and failing either refuses it.
 */
#include "app_permissions.h"

#include <algorithm>

#include "host_settings.h"

namespace vl {
namespace {

using platform::PermissionKind;

// The desktop page's app frames carry allow="microphone; camera; clipboard-read; clipboard-write;
// fullscreen; display-capture"; the host grants those and nothing more.
constexpr PermissionKind kAllowList[] = {
    PermissionKind::Microphone,     PermissionKind::Camera,     PermissionKind::ClipboardRead,
    PermissionKind::ClipboardWrite, PermissionKind::Fullscreen, PermissionKind::DisplayCapture,
};

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool isSuiteOrPartner(const PermissionOrigins& origins, const Url& origin) {
  // An origin without a host is refused before the comparisons, since it would otherwise equal an
  // empty partnerHost.
  if (!contains(origins.webSchemes, origin.scheme) || origin.host.empty()) return false;
  if (contains(origins.suiteHosts, origin.host) || origin.host == origins.partnerHost) return true;
  // Each suffix starts with a dot, so ".a.test" matches "x.a.test" but neither "a.test" nor
  // "xa.test".
  return std::any_of(origins.suiteSubdomains.begin(), origins.suiteSubdomains.end(),
                     [&](const std::string& suffix) { return origin.host.ends_with(suffix); });
}

}  // namespace

PermissionOrigins makePermissionOrigins(const AllowedDestinations& destinations,
                                        std::string_view partnerHost) {
  return PermissionOrigins{
      .webSchemes = destinations.webSchemes,
      .suiteHosts = destinations.suiteHosts,
      .suiteSubdomains = destinations.suiteSubdomains,
      .partnerHost = std::string(partnerHost),
  };
}

const PermissionOrigins& shippedPermissionOrigins() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const PermissionOrigins origins =
      makePermissionOrigins(shippedDestinations(), settings::kPartnerHost);
  return origins;
}

bool judgePermission(const PermissionOrigins& origins, PermissionKind kind, const Url& origin) {
  const bool listed = std::find(std::begin(kAllowList), std::end(kAllowList), kind) != std::end(kAllowList);
  return listed && isSuiteOrPartner(origins, origin);
}

}  // namespace vl
