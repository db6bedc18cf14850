#pragma once

// The hash the embedded page lookup switches on: 64-bit FNV-1a, evaluated at compile time for the keys
// and at run time for the requested path.

#include <cstdint>
#include <string_view>

namespace vl {

constexpr std::uint64_t embeddedKeyHash(std::string_view key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace vl
