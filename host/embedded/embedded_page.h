#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The page build carried by the host: the decompressed bytes of the file whose key equals `path`
// exactly ("/index.html", "/app/…"), or nullopt.
std::optional<std::string> lookupEmbeddedFile(std::string_view path);

}  // namespace vl
