#pragma once

// Checks the configuration's settings of each registered service before anything starts, so that a
// missing or malformed setting stops the start rather than failing later.

#include <string>
#include <vector>

#include "host_config.h"
#include "platform.h"
#include "result.h"

namespace vl::platform::linux_gtk {

struct CheckedServices {
  std::vector<std::string> deepLinkSchemes;  // from "deep-link" → "desktop" → "schemes"
  bool singleInstance = false;
  bool updater = false;  // registered; its settings are the updater's own to read
};

Result<CheckedServices> checkServices(const std::vector<ServiceEntry>& services, const HostConfig& config);

}  // namespace vl::platform::linux_gtk
