#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vl::devsuite {

// Maps a request to a file of the site folder, or nothing when the request must not reach a file.
//
// rawTarget is the request target as sent (before percent-decoding), decodedPath httplib's decoded path.
// Refused: encoded slashes, backslashes or NUL, "." and ".." segments, anything that resolves (through
// symlinks too) outside root, and anything that is not a regular file. A folder gives its index.html.
std::optional<std::filesystem::path> resolveSiteFile(const std::filesystem::path& root,
                                                     std::string_view rawTarget,
                                                     std::string_view decodedPath);

}  // namespace vl::devsuite
