#pragma once

// The one WebKit web context of the host: the web process sandbox with the bridge extension inside
// it, the host's own origin served from the embedded page build, and (dev builds only) automation.

#include <functional>
#include <string>

#include "gobject_ptr.h"
#include "host_config.h"
#include "result.h"
#include "toolkit_types.h"

namespace vl::platform::linux_gtk {

struct WebContextOptions {
  std::string extensionDirectory;  // where the bridge extension library lives
  EmbeddedLookup embeddedPage;     // serves the host's own origin
  std::string applicationName;     // reported to an automation session
  unsigned versionMajor = 0, versionMinor = 0, versionPatch = 0;
  bool automation = false;
  // Main thread: the view an automation session drives.
  std::function<WebKitWebView*()> automationView;
};

class WebContext {
 public:
  static Result<std::unique_ptr<WebContext>> create(WebContextOptions options);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  bool automation() const { return options_.automation; }

 private:
  explicit WebContext(WebContextOptions options);

  WebContextOptions options_;
  GObjectPtr<WebKitWebContext> context_;
};

// The folder holding the bridge extension: "web-extension" beside the running program.
std::string defaultExtensionDirectory();

}  // namespace vl::platform::linux_gtk
