#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Little helpers for writing binary file formats into a byte string.
namespace vl::devsuite::seed {

inline void putLe16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

inline void putLe32(std::string& out, std::uint32_t v) {
  putLe16(out, v & 0xffff);
  putLe16(out, v >> 16);
}

inline void putBe32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// CRC-32 as zip and PNG use it (reflected polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view data, std::uint32_t crc = 0);

}  // namespace vl::devsuite::seed
