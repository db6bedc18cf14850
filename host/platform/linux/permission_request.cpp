/*
 * Puts WebKit's permission signals to the window's `decidePermission` callback as yes-or-no
 * questions and passes the answers back. A request or a page's state query is first mapped to
 * PermissionKind values, and decide() then pairs each value with an origin: the view's top
 * document for requests and fullscreen, the origin named by WebKit for a state query. Each handler
 * answers before it returns, so nothing is kept between signals. The window travels as a raw
 * pointer in the signal data and must stay valid for as long as the view can emit these signals.
 */
#include "permission_request.h"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "gobject_ptr.h"
#include "webview_window.h"

namespace vl::platform::linux_gtk {
namespace {

// WebKitGTK's permission requests do not say which document asks, so the decision is about the top
// document's origin; the frames' own allow list is applied by WebKit before a frame can ask at all.
std::optional<Url> topOrigin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const auto url = uri ? parseUrl(uri) : std::nullopt;
  // An address without a host gives no origin, which decide() turns into a refusal.
  if (!url || url->host.empty()) return std::nullopt;
  const auto port = url->port ? ":" + std::to_string(*url->port) : std::string();
  // Rebuilding the address drops path and query, so /a and /b?x=1 on the same host and port 8443
  // give the decider the same value.
  return parseUrl(url->scheme + "://" + url->host + port + "/");
}

// One request can cover several kinds: asking for microphone and camera together yields both. The
// list must not be empty, because onPermissionRequest starts from a grant and would then allow the
// request without asking the decider.
std::vector<PermissionKind> kindsOf(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return {PermissionKind::DisplayCapture};
    std::vector<PermissionKind> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(PermissionKind::Microphone);
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(PermissionKind::Camera);
    if (kinds.empty()) kinds.push_back(PermissionKind::Other);
    return kinds;
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {PermissionKind::ClipboardRead};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {PermissionKind::Geolocation};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {PermissionKind::Notifications};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {PermissionKind::PointerLock};
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {PermissionKind::DeviceInfo};
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return {PermissionKind::MediaKeySystem};
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return {PermissionKind::StorageAccess};
  return {PermissionKind::Other};
}

// The names of the Permissions API that WebKit passes on to the application.
PermissionKind kindNamed(const std::string& name) {
  if (name == "microphone") return PermissionKind::Microphone;
  if (name == "camera") return PermissionKind::Camera;
  if (name == "display-capture") return PermissionKind::DisplayCapture;
  if (name == "clipboard-read") return PermissionKind::ClipboardRead;
  if (name == "clipboard-write") return PermissionKind::ClipboardWrite;
  if (name == "geolocation") return PermissionKind::Geolocation;
  if (name == "notifications" || name == "push") return PermissionKind::Notifications;
  if (name == "storage-access") return PermissionKind::StorageAccess;
  // A name not listed above, or the empty text used for a missing name, still reaches the decider,
  // as Other.
  return PermissionKind::Other;
}

// The order of the tests matters: calling an empty std::function throws, and `*origin` may be read
// only when there is an origin.
bool decide(WebViewWindow* window, PermissionKind kind, const std::optional<Url>& origin) {
  const auto& decider = window->options().decidePermission;
  return origin && decider && decider(kind, *origin);
}

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  const auto origin = topOrigin(view);
  bool grant = true;
  // All kinds must be granted for the request to pass. After the first refusal the decider is not
  // asked again: with the microphone refused, the camera is never put to it.
  for (auto kind : kindsOf(request)) grant = grant && decide(window, kind, origin);
  if (grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// Gives the page the decider's present answer as granted or denied; the state "prompt" is never
// reported.
gboolean onQueryPermissionState(WebKitWebView* /*view*/, WebKitPermissionStateQuery* query, gpointer self) {
  auto* window = static_cast<WebViewWindow*>(self);
  auto* securityOrigin = webkit_permission_state_query_get_security_origin(query);
  std::optional<Url> origin;
  if (securityOrigin) {
    GCharPtr text(webkit_security_origin_to_string(securityOrigin));
    if (text) origin = parseUrl(text.get());
  }
  const char* name = webkit_permission_state_query_get_name(query);
  const bool granted = decide(window, kindNamed(name ? name : ""), origin);
  webkit_permission_state_query_finish(
      query, granted ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  // TRUE marks the query as handled, so WebKit's default handler does not answer it as well.
  return TRUE;
}

// Returning TRUE stops the document from going fullscreen.
gboolean onEnterFullscreen(WebKitWebView* view, gpointer self) {
  return decide(static_cast<WebViewWindow*>(self), PermissionKind::Fullscreen, topOrigin(view)) ? FALSE
                                                                                                : TRUE;
}

}  // namespace

void connectPermissionRequests(WebKitWebView* view, WebViewWindow* window) {
  auto* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), window);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(onQueryPermissionState), window);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(onEnterFullscreen), window);
}

}  // namespace vl::platform::linux_gtk
