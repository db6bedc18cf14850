#pragma once

// Helpers shared by the unit tests of the host's logic.

#include <string>
#include <vector>

#include "fake/fake_backend.h"

namespace vl::test {

// The recorded calls that start with one of the prefixes, in order.
inline std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls,
                                                  const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const auto& call : calls) {
    for (const auto& prefix : prefixes) {
      if (call.starts_with(prefix)) {
        out.push_back(call);
        break;
      }
    }
  }
  return out;
}

}  // namespace vl::test
