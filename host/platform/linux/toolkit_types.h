#pragma once

// The GTK and WebKitGTK types the backend's headers name, declared here once so that those headers need
// not pull in the toolkits' own (large) headers. Each alias is the one the toolkit itself declares.
//
// The struct tags begin with an underscore and a capital letter, a spelling C++ reserves; they are the
// toolkits' own names and must be spelled as the toolkits spell them.

using GtkWidget = struct _GtkWidget;
using WebKitUserMessage = struct _WebKitUserMessage;
using WebKitWebContext = struct _WebKitWebContext;
using WebKitWebView = struct _WebKitWebView;
