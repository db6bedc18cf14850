/*
 * Checks the registered services in order and collects what the start needs from them in a
 * CheckedServices. A service must have a known name, appear once, and have settings that are
 * either absent or a JSON object; deep-link and single-instance add a rule of their own. The first
 * failure ends the check.
 */
#include "service_settings.h"

#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

namespace vl::platform::linux_gtk {
namespace {

using nlohmann::json;

// With `nonEmpty` false an empty array passes, but an empty string among the items fails either
// way.
bool isStringList(const json& value, bool nonEmpty) {
  if (!value.is_array() || (nonEmpty && value.empty())) return false;
  for (const auto& item : value) {
    if (!item.is_string() || item.get<std::string>().empty()) return false;
  }
  return true;
}

// The member at `keys` below `root`, or null when any step is missing or not an object.
json memberAt(const json& root, std::initializer_list<const char*> keys) {
  const json* at = &root;
  for (const char* key : keys) {
    // The test must come before the indexing: on a const object, nlohmann's operator[] is
    // undefined for a missing key.
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
  }
  return *at;
}

Result<json> settingsOf(const HostConfig& config, const std::string& name) {
  auto found = config.serviceSettings.find(name);
  // Absent settings count as {}. For deep-link, memberAt() then yields null and the scheme check
  // fails.
  if (found == config.serviceSettings.end()) return json::object();
  // With exceptions off, malformed text gives a discarded value, which is no object, so a syntax
  // error and a valid [1] end in the same failure.
  json parsed = json::parse(found->second, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return fail("the settings of the service \"" + name + "\" are not a JSON object");
  return parsed;
}

}  // namespace

Result<CheckedServices> checkServices(const std::vector<ServiceEntry>& services, const HostConfig& config) {
  static const std::set<std::string_view> known{vl::service::kUpdater,  vl::service::kDialog,
                                                vl::service::kProcess,  vl::service::kSingleInstance,
                                                vl::service::kDeepLink, vl::service::kOpener};
  CheckedServices checked;
  std::set<std::string> seen;
  for (const auto& service : services) {
    if (!known.contains(service.name)) return fail("unknown service \"" + service.name + "\"");
    if (!seen.insert(service.name).second)
      return fail("the service \"" + service.name + "\" is registered twice");
    const auto settings = VL_TRY(settingsOf(config, service.name));
    if (service.name == vl::service::kDeepLink) {
      json schemes = memberAt(settings, {"desktop", "schemes"});
      if (!isStringList(schemes, true)) {
        return fail("the service \"deep-link\" needs a non-empty list of schemes in desktop.schemes");
      }
      checked.deepLinkSchemes = schemes.get<std::vector<std::string>>();
    }
    if (service.name == vl::service::kUpdater) checked.updater = true;
    if (service.name == vl::service::kSingleInstance) {
      if (!service.onSecondLaunch)
        return fail("the service \"single-instance\" needs a second-launch callback");
      checked.singleInstance = true;
    }
  }
  return checked;
}

}  // namespace vl::platform::linux_gtk
