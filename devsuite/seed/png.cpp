/*
 * Writes PNG pictures without compressing them. makePng asks a callback for each pixel, row by
 * row, collects the scanlines in one string, wraps that as a zlib stream and frames it in chunks.
 * makeLandscapePng supplies a callback that computes colours from the position alone, so the same
 * size gives the same picture.
 */
#include "png.h"

#include <algorithm>
#include <cmath>

#include "binary.h"

namespace vl::devsuite::seed {

namespace {

// The length counts the data alone, while the CRC covers type and data. IEND therefore has length
// 0 but still a CRC over its four letters.
void putChunk(std::string& out, const char* type, const std::string& data) {
  putBe32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed = type;
  typed += data;
  out += typed;
  putBe32(out, crc32(typed));
}

// Both sums stay below 65521 and so fit 16 bits each. For the single byte 97, a and b both become
// 98 and the result is 0x00620062.
std::uint32_t adler32(const std::string& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::string zlibStored(const std::string& raw) {
  std::string out = "\x78\x01";
  std::size_t pos = 0;
  // A stored block holds at most 65535 bytes. A 640 by 400 picture has 400 * 1921 = 768400 raw
  // bytes and needs 12 blocks, the last with 47515. The test comes at the end so that empty input
  // still gets its one final block.
  do {
    const std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + len == raw.size();
    out.push_back(last ? 1 : 0);
    putLe16(out, static_cast<std::uint32_t>(len));
    putLe16(out, static_cast<std::uint32_t>(~len & 0xffff));
    out.append(raw, pos, len);
    pos += len;
  } while (pos < raw.size());
  putBe32(out, adler32(raw));
  return out;
}

}  // namespace

std::string makePng(int width, int height, const std::function<Rgb(int x, int y)>& pixel) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      raw.push_back(static_cast<char>(c.r));
      raw.push_back(static_cast<char>(c.g));
      raw.push_back(static_cast<char>(c.b));
    }
  }
  std::string header;
  putBe32(header, static_cast<std::uint32_t>(width));
  putBe32(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes, at which a plain literal would be cut off.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, adaptive, no interlace

  std::string out = "\x89PNG\r\n\x1a\n";
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", zlibStored(raw));
  putChunk(out, "IEND", "");
  return out;
}

std::string makeLandscapePng(int width, int height) {
  const double sunX = width * 0.72;
  const double sunY = height * 0.3;
  const double sunR = height * 0.12;
  return makePng(width, height, [=](int x, int y) -> Rgb {
    const double fy = static_cast<double>(y) / height;
    const double hill = height * (0.68 + 0.08 * std::sin(x * 6.0 / width));
    const double farHill = height * (0.58 + 0.06 * std::sin(x * 3.0 / width + 1.5));
    // y grows downwards, so a larger y lies below the ridge. The tests run from front to back:
    // near hill, far hill, sun, sky. At height 400 and x = 0 the near hill starts below row 272
    // and the far one shows from row 256.
    if (y > hill) return {static_cast<std::uint8_t>(40 + 30 * fy), 140, 80};
    if (y > farHill) return {90, 160, 120};
    const double dx = x - sunX;
    const double dy = y - sunY;
    if (dx * dx + dy * dy < sunR * sunR) return {255, 214, 90};
    return {static_cast<std::uint8_t>(110 + 90 * fy), static_cast<std::uint8_t>(170 + 50 * fy), 250};
  });
}

}  // namespace vl::devsuite::seed
