#pragma once

#include <cstdint>
#include <string>

namespace vl::devsuite {

// ISO 8601 UTC text for seconds since the epoch: "2026-12-14T05:20:52Z".
std::string isoTime(std::int64_t seconds);

}  // namespace vl::devsuite
