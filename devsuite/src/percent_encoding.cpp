/*
 * Encodes text byte by byte, so a multi-byte UTF-8 character becomes several escapes.
 */
#include "percent_encoding.h"

namespace vl::devsuite {

std::string percentEncode(std::string_view text, std::string_view keptMarks) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // A signed char from 0x80 up would give a negative index into kHex; unsigned, 0xC3 splits into
    // 12 and 3, "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || keptMarks.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace vl::devsuite
