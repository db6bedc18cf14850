#pragma once

// Where a file that the page downloads is saved: under its own name in the user's downloads folder,
// never over a file that is already there. Plain logic over names; the WebKitGTK download handler
// supplies the folder and asks the file system.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vl::platform {

// The suggested name reduced to one plain file name: only its last path segment, without control
// characters, never empty, "." or "..".
std::string safeDownloadName(std::string_view suggested);

// "name.ext" in `folder`, or the first of "name (1).ext", "name (2).ext", … that `exists` says is free.
// The extension is the text after the last dot that is not the name's first character.
std::filesystem::path freeDownloadPath(const std::filesystem::path& folder, std::string_view name,
                                       const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace vl::platform
