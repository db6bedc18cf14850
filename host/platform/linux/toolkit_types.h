#pragma once

// The GTK and WebKitGTK types the backend's headers name, declared here once so that those headers need
// not pull in the toolkits' own (large) headers. Each alias is the one the toolkit itself declares.
//
// The struct tags begin with an underscore and a capital letter, a spelling C++ reserves; they are the
// toolkits' own names and must be spelled as the toolkits spell them, hence the NOLINT on each line.

using GtkWidget = struct _GtkWidget;                  // NOLINT(bugprone-reserved-identifier)
using WebKitUserMessage = struct _WebKitUserMessage;  // NOLINT(bugprone-reserved-identifier)
using WebKitWebContext = struct _WebKitWebContext;    // NOLINT(bugprone-reserved-identifier)
using WebKitWebView = struct _WebKitWebView;          // NOLINT(bugprone-reserved-identifier)
