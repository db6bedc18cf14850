#include "site_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vl::devsuite {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// An encoded "/", "\" or NUL has no business in a path of this site, and decoding it would let one path
// segment turn into two.
bool hasForbiddenEncoding(std::string_view rawTarget) {
  auto path = lower(rawTarget.substr(0, rawTarget.find('?')));
  for (const char* bad : {"%2f", "%5c", "%00"}) {
    if (path.find(bad) != std::string::npos) return true;
  }
  return false;
}

bool isInside(const fs::path& root, const fs::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (c == candidate.end() || *r != *c) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> resolveSiteFile(const fs::path& root, std::string_view rawTarget,
                                        std::string_view decodedPath) {
  if (hasForbiddenEncoding(rawTarget)) return std::nullopt;
  if (decodedPath.empty() || decodedPath.front() != '/') return std::nullopt;
  if (decodedPath.find('\0') != std::string_view::npos || decodedPath.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }

  fs::path relative;
  std::size_t start = 1;
  while (start <= decodedPath.size()) {
    auto end = decodedPath.find('/', start);
    if (end == std::string_view::npos) end = decodedPath.size();
    auto segment = decodedPath.substr(start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    // "//" inside a path would make the rest look absolute to some readers; an empty last segment is the
    // trailing slash of a folder.
    if (segment.empty() && end != decodedPath.size()) return std::nullopt;
    if (!segment.empty()) relative /= std::string(segment);
    start = end + 1;
  }

  std::error_code ec;
  fs::path canonicalRoot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path file = canonicalRoot / relative;
  if (decodedPath.back() == '/') file /= "index.html";
  // canonical() follows every symlink, so a link that points out of the site is caught here.
  fs::path resolved = fs::canonical(file, ec);
  if (ec || !isInside(canonicalRoot, resolved)) return std::nullopt;
  if (!fs::is_regular_file(resolved, ec)) return std::nullopt;
  return resolved;
}

}  // namespace vl::devsuite
