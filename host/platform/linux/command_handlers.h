#pragma once

// Which native commands this backend's bridge carries out. Toolkit-free, so that a unit test can hold
// the handler table against the shared command table without a display.

#include "native_commands.h"

namespace vl::platform::linux_gtk {

// True when the bridge has a handler for the command (whether a grant allows it is the grant's).
bool hasCommandHandler(native_commands::NativeCommand command);

}  // namespace vl::platform::linux_gtk
