#pragma once

// The UI-process end of the command bridge: checks each command against the grant and answers it.

#include "toolkit_types.h"

namespace vl::platform::linux_gtk {

class LinuxApp;
class WebViewWindow;

// True when the message was a bridge command (answered, allowed or not); false for anything else.
bool handleBridgeMessage(LinuxApp& app, const WebViewWindow& window, WebKitUserMessage* message);

}  // namespace vl::platform::linux_gtk
