#include "default_icon.h"

#include <array>
#include <cstddef>

namespace vl {
namespace {

constexpr int kSize = kDefaultIconSize;
constexpr std::size_t kBytes = static_cast<std::size_t>(kSize) * kSize * 4;

constexpr int absolute(int value) { return value < 0 ? -value : value; }

// Outside the rounded square (corner radius 6) the icon is transparent.
constexpr bool insideRoundedSquare(int x, int y) {
  constexpr int kRadius = 6;
  const int cx = x < kRadius ? kRadius : (x > kSize - 1 - kRadius ? kSize - 1 - kRadius : x);
  const int cy = y < kRadius ? kRadius : (y > kSize - 1 - kRadius ? kSize - 1 - kRadius : y);
  const int dx = x - cx;
  const int dy = y - cy;
  return dx * dx + dy * dy <= kRadius * kRadius;
}

// A "V" of two strokes meeting at the bottom centre, three pixels wide.
constexpr bool onLetter(int x, int y) {
  if (y < 8 || y > 24) return false;
  const int offset = (24 - y) / 2;  // 8 pixels either side at the top, meeting at the bottom
  return absolute(x - (16 - offset)) <= 1 || absolute(x - (15 + offset)) <= 1;
}

constexpr std::array<std::uint8_t, kBytes> makeIcon() {
  std::array<std::uint8_t, kBytes> pixels{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * kSize + x) * 4;
      if (!insideRoundedSquare(x, y)) continue;  // stays fully transparent
      if (onLetter(x, y)) {
        pixels[at] = pixels[at + 1] = pixels[at + 2] = 255;
      } else {
        // A vertical gradient from violet to deep blue.
        pixels[at] = static_cast<std::uint8_t>(120 - y * 2);
        pixels[at + 1] = static_cast<std::uint8_t>(72 + y);
        pixels[at + 2] = static_cast<std::uint8_t>(230 - y);
      }
      pixels[at + 3] = 255;
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, kBytes> kIcon = makeIcon();

}  // namespace

std::span<const std::uint8_t> defaultIconRgba() { return kIcon; }

}  // namespace vl
