#pragma once

#include <functional>

#include "platform.h"
#include "toolkit_types.h"

namespace vl::platform::linux_gtk {

// Main thread only. Shows a GtkMessageDialog over `parent` (may be null) without blocking the loop;
// `done` learns whether the accepting button was chosen.
void presentMessageDialog(GtkWidget* parent, const MessageDialog& dialog, std::function<void(bool)> done);

}  // namespace vl::platform::linux_gtk
