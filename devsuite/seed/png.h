#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vl::devsuite::seed {

struct Rgb {
  std::uint8_t r, g, b;
};

// An 8-bit RGB PNG whose pixels come from `pixel(x, y)`. The image data is zlib-wrapped with stored
// deflate blocks: larger than a compressed file, but valid for every decoder and free of a zlib dependency.
std::string makePng(int width, int height, const std::function<Rgb(int x, int y)>& pixel);

// The demo picture: a landscape of sky, sun and hills, used as the demo PNG and inside the slide deck.
std::string makeLandscapePng(int width, int height);

}  // namespace vl::devsuite::seed
