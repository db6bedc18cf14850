#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// A semantic version (major.minor.patch, optional pre-release and build metadata) ordered by the
// semantic-versioning precedence rules; build metadata does not take part in the order.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> preRelease;  // dot-separated identifiers
  std::string build;

  std::string toString() const;
};

std::optional<SemVer> parseSemVer(std::string_view text);

// Negative, zero or positive as a orders before, equal to or after b.
int compareSemVer(const SemVer& a, const SemVer& b);

inline bool operator<(const SemVer& a, const SemVer& b) { return compareSemVer(a, b) < 0; }
inline bool operator>(const SemVer& a, const SemVer& b) { return compareSemVer(a, b) > 0; }
inline bool operator==(const SemVer& a, const SemVer& b) { return compareSemVer(a, b) == 0; }

}  // namespace vl
