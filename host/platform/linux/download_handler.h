#pragma once

// Files the page downloads (a link with a download name, or a response the view cannot show) are saved
// in the user's downloads folder under their own name, never over an existing file.

#include <string>

#include "toolkit_types.h"

namespace vl::platform::linux_gtk {

void attachDownloadHandler(WebKitWebContext* context);

// The XDG downloads folder, or "~/Downloads" when the user has none configured.
std::string downloadsFolder();

}  // namespace vl::platform::linux_gtk
