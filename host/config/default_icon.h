#pragma once

// The application icon: one drawing, rendered at any size. The window uses the 32 × 32 rendering; the
// build renders the installed theme icons from the same drawing (packaging/make_icons.cpp), so every
// place shows the same picture.

#include <cstdint>
#include <span>
#include <vector>

namespace vl {

inline constexpr int kDefaultIconSize = 32;

// size² pixels, 4 bytes each (red, green, blue, alpha, not premultiplied), rows from the top.
std::vector<std::uint8_t> renderIconRgba(int size);

// The kDefaultIconSize rendering, made once.
std::span<const std::uint8_t> defaultIconRgba();

}  // namespace vl
