// Draws the desktop's background picture, a beach at dusk, as a binary PPM; the build encodes it as
// WebP with cwebp. Drawing it here keeps the repository free of downloaded images.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

// The picture is computed point by point: main walks the rows from the top, asks pixel for each
// colour and writes a finished row at a time after the header. pixel picks sky, sea or sand from
// the height and blends its colours with mix, while noise adds the texture. No state is kept
// between points, so each depends on its coordinates alone.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Rgb {
  double r, g, b;
};

// Clamping t lets callers pass a fraction outside 0 to 1 and still get an end colour.
Rgb mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A small deterministic hash so that the sand grain and the water glitter are the same on every build.
double noise(int x, int y) {
  // The casts come before the multiplication because unsigned overflow wraps, while signed
  // overflow would be undefined.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xffff) / 65535.0;
}

Rgb pixel(int x, int y) {
  const double u = static_cast<double>(x) / kWidth;
  const double v = static_cast<double>(y) / kHeight;
  const double horizon = 0.52;
  // The waves keep this between 0.635 and 0.725, below the horizon and above the bottom edge, so
  // neither division by a band's height can hit zero.
  const double shore = 0.68 + 0.03 * std::sin(u * 9.0) + 0.015 * std::sin(u * 23.0 + 1.3);
  const Rgb skyTop{38, 28, 64};
  const Rgb skyMid{214, 110, 92};
  const Rgb skyLow{255, 190, 120};
  const Rgb seaFar{70, 78, 120};
  const Rgb seaNear{28, 60, 88};
  const Rgb sandWet{122, 84, 62};
  const Rgb sandDry{214, 170, 124};
  const double sunX = 0.62;
  const double sunY = 0.47;
  const double sunR = 0.06;

  if (v < horizon) {
    Rgb sky = v < horizon * 0.6 ? mix(skyTop, skyMid, v / (horizon * 0.6))
                                : mix(skyMid, skyLow, (v - horizon * 0.6) / (horizon * 0.4));
    // Scaling by the aspect ratio measures both distances in picture heights, which keeps the sun
    // round: 0.06 is about 65 pixels.
    const double dx = (u - sunX) * kWidth / kHeight;
    const double dy = v - sunY;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < sunR) return mix(sky, Rgb{255, 236, 190}, 0.95);
    return mix(sky, Rgb{255, 214, 150}, 0.5 * std::exp(-d * 9.0));
  }
  if (v < shore) {
    double t = (v - horizon) / (shore - horizon);
    Rgb sea = mix(seaFar, seaNear, t);
    // A glittering path below the sun.
    double path = std::exp(-std::pow((u - sunX) * 14.0 / (0.4 + t), 2.0));
    // Dividing x by 3 makes each glint three pixels wide and one high.
    double glitter = noise(x / 3, y) > 0.82 ? 1.0 : 0.35;
    sea = mix(sea, Rgb{255, 200, 140}, path * glitter * 0.7);
    // Foam fades upwards from the shore, to about 37% after 1/140 of the height, nearly 8 pixels.
    double foam = std::exp(-std::pow((shore - v) * 140.0, 2.0));
    return mix(sea, Rgb{240, 232, 220}, foam * 0.9);
  }
  double t = (v - shore) / (1.0 - shore);
  Rgb sand = mix(sandWet, sandDry, std::sqrt(t));
  // One offset of -9 to 9 for all channels varies the brightness.
  double grain = (noise(x, y) - 0.5) * 18.0;
  return {sand.r + grain, sand.g + grain, sand.b + grain};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: poster OUTPUT.ppm\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  std::vector<unsigned char> row(static_cast<std::size_t>(kWidth) * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb p = pixel(x, y);
      const std::size_t at = static_cast<std::size_t>(x) * 3;
      row[at] = static_cast<unsigned char>(std::clamp(p.r, 0.0, 255.0));
      row[at + 1] = static_cast<unsigned char>(std::clamp(p.g, 0.0, 255.0));
      row[at + 2] = static_cast<unsigned char>(std::clamp(p.b, 0.0, 255.0));
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  return out ? 0 : 1;
}
