/*
 * Picks a content type by comparing the end of the path, case included, with a fixed table.
 */
#include "mime_types.h"

#include <array>
#include <utility>

namespace vl::platform::linux_gtk {

std::string mimeTypeForPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
      {".txt", "text/plain"},
      {".ico", "image/x-icon"},
      {".bcmap", "application/octet-stream"},
  }};
  // Each entry includes its dot, so the order of entries does not matter: "/a.mjs" fails ".js"
  // because an "m" stands before "js", and then matches ".mjs".
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace vl::platform::linux_gtk
