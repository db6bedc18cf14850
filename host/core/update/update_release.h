#pragma once

#include <optional>
#include <string>

namespace vl::update {

// What a successful update check yields: a release newer than the running version.
struct UpdateRelease {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// What the launcher leaves when it put the previous version back because an update failed to start.
struct RollbackNotice {
  std::string failedVersion;
  std::string restoredVersion;
};

}  // namespace vl::update
