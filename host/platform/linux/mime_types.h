#pragma once

#include <string>
#include <string_view>

namespace vl::platform::linux_gtk {

// The content type the host's own origin declares for a page-build file, from its extension.
std::string mimeTypeForPath(std::string_view path);

}  // namespace vl::platform::linux_gtk
