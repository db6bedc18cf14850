/*
 * Looks up a file's last extension, lower-cased, in a fixed table and falls back to a generic
 * binary type.
 */
#include "content_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vl::devsuite {

namespace fs = std::filesystem;

std::string contentTypeFor(const fs::path& file) {
  // Keys are lower case with their dot. The array size must equal the number of entries: a spare
  // slot would hold null pointers, which the comparison below cannot take.
  static constexpr std::array<std::pair<const char*, const char*>, 21> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".gz", "application/gzip"},
      {".tgz", "application/gzip"},
      {".minisig", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
  }};
  // Only the last extension counts: "a.tar.GZ" gives ".gz", while a file named just ".html" has
  // none.
  auto ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [suffix, type] : kTypes) {
    if (ext == suffix) return type;
  }
  return "application/octet-stream";
}

}  // namespace vl::devsuite
