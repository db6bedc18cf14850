#pragma once

// Answers the permission requests of a web view's documents (media capture, clipboard reading,
// notifications and the like), the page's permission queries and fullscreen requests through the
// window's permission decider.

#include "toolkit_types.h"

namespace vl::platform::linux_gtk {

class WebViewWindow;

// Connects the view's signals to `window`'s options; main thread only. Also switches media capture on
// in the view's settings, so that the features the decider may grant exist at all.
void connectPermissionRequests(WebKitWebView* view, WebViewWindow* window);

}  // namespace vl::platform::linux_gtk
