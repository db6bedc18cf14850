#pragma once

// The default window icon: 32 × 32 RGBA pixels, computed rather than stored so that every build holds
// the same bytes.

#include <cstdint>
#include <span>

namespace vl {

inline constexpr int kDefaultIconSize = 32;

// kDefaultIconSize² pixels, 4 bytes each (red, green, blue, alpha), rows from the top.
std::span<const std::uint8_t> defaultIconRgba();

}  // namespace vl
