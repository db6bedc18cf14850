#pragma once

// One GtkWindow holding one WebKitWebView, wired to the host's deciders and to the command bridge.

#include <string>

#include "platform.h"
#include "toolkit_types.h"
#include "web_context.h"

namespace vl::platform::linux_gtk {

class LinuxApp;

class WebViewWindow {
 public:
  // Main thread only. Loads the options' URL once the window is shown.
  WebViewWindow(LinuxApp& app, WebContext& context, WebViewWindowOptions options);
  ~WebViewWindow();
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  LinuxApp& app() const { return app_; }
  const std::string& label() const { return options_.label; }
  const WebViewWindowOptions& options() const { return options_; }
  GtkWidget* widget() const { return window_; }
  WebKitWebView* view() const { return view_; }
  std::string title() const;

  void load(const Url& url);
  void deiconify();
  void present();
  // Closes the window as the user would; the app learns of it through windowDestroyed.
  void close();

  // Called when GTK has destroyed the widget.
  void forgetWidget() {
    window_ = nullptr;
    view_ = nullptr;
  }

 private:
  LinuxApp& app_;
  WebViewWindowOptions options_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace vl::platform::linux_gtk
