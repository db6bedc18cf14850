/*
 * Computes CRC-32 one byte at a time from a 256-entry table built on first use.
 */
#include "binary.h"

#include <array>

namespace vl::devsuite::seed {

namespace {

std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

std::uint32_t crc32(std::string_view data, std::uint32_t crc) {
  static const auto table = makeCrcTable();
  // Undoes the final inversion of an earlier result, so passing that result in continues its
  // checksum.
  crc = ~crc;
  for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
  return ~crc;
}

}  // namespace vl::devsuite::seed
