#include "download_name.h"

#include <algorithm>

namespace vl::platform {

namespace {

constexpr std::string_view kFallbackName = "download";
// Linux refuses longer file names; the suffix " (NNN)" must still fit after shortening.
constexpr std::size_t kMaxNameBytes = 240;

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
std::string cutUtf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::string safeDownloadName(std::string_view suggested) {
  auto slash = suggested.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string name;
  for (char c : last) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name.push_back(c);
  }
  // Spaces around a name are invisible in a file manager and only make two names look alike.
  auto first = name.find_first_not_of(' ');
  auto lastChar = name.find_last_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first, lastChar - first + 1);
  if (name.empty() || name == "." || name == "..") return std::string(kFallbackName);
  return cutUtf8(std::move(name), kMaxNameBytes);
}

std::filesystem::path freeDownloadPath(const std::filesystem::path& folder, std::string_view name,
                                       const std::function<bool(const std::filesystem::path&)>& exists) {
  std::string plain = safeDownloadName(name);
  auto dot = plain.rfind('.');
  bool hasExtension = dot != std::string::npos && dot > 0;
  std::string stem = hasExtension ? plain.substr(0, dot) : plain;
  std::string extension = hasExtension ? plain.substr(dot) : std::string();
  auto candidate = folder / plain;
  for (unsigned n = 1; exists(candidate); ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
  }
  return candidate;
}

}  // namespace vl::platform
