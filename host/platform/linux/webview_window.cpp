#include "webview_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "command_bridge.h"
#include "linux_app.h"
#include "permission_request.h"

namespace vl::platform::linux_gtk {
namespace {

std::optional<Url> requestUrl(WebKitNavigationAction* action) {
  auto* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return std::nullopt;
  return parseUrl(uri);
}

// A new window is never opened: the handler hears of the request and the view loads nothing.
void askNewWindow(const WebViewWindowOptions& options, WebKitNavigationAction* action) {
  auto url = requestUrl(action);
  if (url && options.onNewWindow) options.onNewWindow(*url, WindowFeatures{});
}

gboolean onDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer self) {
  const auto& options = static_cast<WebViewWindow*>(self)->options();
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto url = requestUrl(action);
    // A URL that does not parse is never loaded.
    bool allow = url && options.decideNavigation && options.decideNavigation(*url);
    if (allow) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    askNewWindow(options, action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;  // responses keep WebKit's own handling
}

// window.open() arrives here rather than as a new-window decision.
GtkWidget* onCreate(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer self) {
  askNewWindow(static_cast<WebViewWindow*>(self)->options(), action);
  return nullptr;
}

// A load that finished, or failed and shows why, proves the program starts; the app takes it from here.
void onLoadChanged(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* window = static_cast<WebViewWindow*>(self);
  window->app().windowLoaded(window->label());
}

// An automation session ends by closing its view.
void onViewClose(WebKitWebView* /*view*/, gpointer self) { static_cast<WebViewWindow*>(self)->close(); }

gboolean onUserMessage(WebKitWebView* /*view*/, WebKitUserMessage* message, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  return handleBridgeMessage(window->app(), *window, message) ? TRUE : FALSE;
}

void onDestroy(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  window->forgetWidget();
  // The app drops this window (and its object) and ends the loop when it was the last one.
  window->app().windowDestroyed(window->label());
}

// The configuration's 32 × 32 RGBA icon, when it holds one of the right size.
void setDefaultIcon(GtkWindow* window, const HostConfig& config) {
  auto expected =
      static_cast<std::size_t>(config.iconWidth) * static_cast<std::size_t>(config.iconHeight) * 4;
  if (config.iconWidth <= 0 || config.iconHeight <= 0 || config.iconRgba.size() != expected) return;
  GBytesPtr bytes(g_bytes_new_static(config.iconRgba.data(), config.iconRgba.size()));
  GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, config.iconWidth, config.iconHeight, config.iconWidth * 4));
  gtk_window_set_icon(window, icon.get());
}

}  // namespace

WebViewWindow::WebViewWindow(LinuxApp& app, WebContext& context, WebViewWindowOptions options)
    : app_(app), options_(std::move(options)) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  for (const auto& source : options_.topLevelInitScripts) {
    GHandle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  }
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                       "user-content-manager", content.get(), "is-controlled-by-automation",
                                       context.automation(), nullptr));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(onUserMessage), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  connectPermissionRequests(view_, this);
  if (context.automation()) g_signal_connect(view_, "close", G_CALLBACK(onViewClose), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.innerSize.width, options_.innerSize.height);
  // Geometry hints hold the minimum even where no window manager enforces it.
  GdkGeometry geometry{};
  geometry.min_width = options_.minInnerSize.width;
  geometry.min_height = options_.minInnerSize.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  setDefaultIcon(GTK_WINDOW(window_), app_.config());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  webkit_web_view_load_uri(view_, options_.url.text.c_str());
  gtk_widget_show_all(window_);
}

WebViewWindow::~WebViewWindow() {
  if (window_) {
    // Destroyed by the app rather than by the user: the destroy handler must not reach back here.
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
}

std::string WebViewWindow::title() const {
  const char* title = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return title ? title : "";
}

void WebViewWindow::load(const Url& url) {
  if (view_) webkit_web_view_load_uri(view_, url.text.c_str());
}

void WebViewWindow::deiconify() {
  if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
}

void WebViewWindow::present() {
  if (window_) gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
}

void WebViewWindow::close() {
  if (window_) gtk_widget_destroy(window_);
}

}  // namespace vl::platform::linux_gtk
