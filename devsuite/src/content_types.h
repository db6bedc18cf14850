#pragma once

// The one table of content types for the files the services serve (the site and the update server).

#include <filesystem>
#include <string>

namespace vl::devsuite {

// The content type for a file name, by extension in any case ("application/octet-stream" when unknown).
std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace vl::devsuite
