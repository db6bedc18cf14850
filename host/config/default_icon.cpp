#include "default_icon.h"

#include <algorithm>
#include <cstddef>

namespace vl {
namespace {

// The drawing is laid out on a 32-unit square, whatever the size it is rendered at.
constexpr double kUnits = 32.0;
constexpr double kCornerRadius = 6.0;
constexpr double kStrokeHalfWidth = 1.5;
// Each pixel is sampled on a 4 × 4 grid, so that edges are smooth at every size.
constexpr int kSamples = 4;

struct Point {
  double x;
  double y;
};

bool insideRoundedSquare(Point p) {
  const double cx = std::clamp(p.x, kCornerRadius, kUnits - kCornerRadius);
  const double cy = std::clamp(p.y, kCornerRadius, kUnits - kCornerRadius);
  const double dx = p.x - cx;
  const double dy = p.y - cy;
  return dx * dx + dy * dy <= kCornerRadius * kCornerRadius;
}

// Whether `p` lies within `halfWidth` of the segment from `a` to `b`.
bool nearSegment(Point p, Point a, Point b, double halfWidth) {
  const double vx = b.x - a.x;
  const double vy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  const double dx = p.x - (a.x + t * vx);
  const double dy = p.y - (a.y + t * vy);
  return dx * dx + dy * dy <= halfWidth * halfWidth;
}

// A "V" of two strokes meeting at the bottom centre.
bool onLetter(Point p) {
  constexpr Point left{8.5, 8.5};
  constexpr Point right{23.5, 8.5};
  constexpr Point bottom{16.0, 24.0};
  return nearSegment(p, left, bottom, kStrokeHalfWidth) || nearSegment(p, right, bottom, kStrokeHalfWidth);
}

// A vertical gradient from violet to deep blue behind the letter.
void backgroundColour(double y, double rgb[3]) {
  rgb[0] = 120.0 - 2.0 * y;
  rgb[1] = 72.0 + y;
  rgb[2] = 230.0 - y;
}

std::uint8_t toByte(double value) { return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); }

}  // namespace

std::vector<std::uint8_t> renderIconRgba(int size) {
  if (size <= 0) return {};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0);
  const double unitsPerPixel = kUnits / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double covered = 0;
      double colour[3] = {0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Point p{(x + (sx + 0.5) / kSamples) * unitsPerPixel,
                        (y + (sy + 0.5) / kSamples) * unitsPerPixel};
          if (!insideRoundedSquare(p)) continue;
          double rgb[3] = {255, 255, 255};
          if (!onLetter(p)) backgroundColour(p.y, rgb);
          for (int c = 0; c < 3; ++c) colour[c] += rgb[c];
          covered += 1;
        }
      }
      if (covered == 0) continue;  // stays fully transparent
      const std::size_t at = (static_cast<std::size_t>(y) * size + x) * 4;
      for (int c = 0; c < 3; ++c) pixels[at + c] = toByte(colour[c] / covered);
      pixels[at + 3] = toByte(255.0 * covered / (kSamples * kSamples));
    }
  }
  return pixels;
}

std::span<const std::uint8_t> defaultIconRgba() {
  static const std::vector<std::uint8_t> icon = renderIconRgba(kDefaultIconSize);
  return icon;
}

}  // namespace vl
