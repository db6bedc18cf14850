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

}  // namespace vl::update
