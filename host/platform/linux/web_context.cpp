#include "web_context.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>

#include "command_grant.h"
#include "download_handler.h"
#include "mime_types.h"
#include "painting_mode.h"

namespace vl::platform::linux_gtk {
namespace {

// Serves "vlhost://app/<path>" from the embedded page build; "/" is the document itself.
void serveLocalOrigin(WebKitURISchemeRequest* request, gpointer userData) {
  const auto* options = static_cast<const WebContextOptions*>(userData);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string path =
      webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  if (path.empty() || path == "/") path = "/index.html";
  std::optional<std::string> body;
  if (command_grant::isLocalDocument(uri) && options->embeddedPage) body = options->embeddedPage(path);
  if (!body) {
    GErrorPtr error(
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the page build", path.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto size = static_cast<gint64>(body->size());
  GBytesPtr bytes(g_bytes_new(body->data(), body->size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  webkit_uri_scheme_request_finish(request, stream.get(), size, mimeTypeForPath(path).c_str());
}

#ifdef VL_DEV_PROFILE
WebKitWebView* automationCreateView(WebKitAutomationSession* /*session*/, gpointer userData) {
  const auto* options = static_cast<const WebContextOptions*>(userData);
  return options->automationView ? options->automationView() : nullptr;
}

void automationStarted(WebKitWebContext* /*context*/, WebKitAutomationSession* session, gpointer userData) {
  const auto* options = static_cast<const WebContextOptions*>(userData);
  GHandle<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), options->applicationName.c_str());
  webkit_application_info_set_version(info.get(), options->versionMajor, options->versionMinor,
                                      options->versionPatch);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(automationCreateView), userData);
}
#endif

}  // namespace

std::string defaultExtensionDirectory() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (program.parent_path() / "web-extension").string();
}

WebContext::WebContext(WebContextOptions options) : options_(std::move(options)) {}

WebContext::~WebContext() = default;

Result<std::unique_ptr<WebContext>> WebContext::create(WebContextOptions options) {
  std::unique_ptr<WebContext> self(new WebContext(std::move(options)));
  auto& opts = self->options_;
  if (opts.extensionDirectory.empty() || !std::filesystem::is_directory(opts.extensionDirectory)) {
    return fail("the web-process extension folder is missing: " + opts.extensionDirectory);
  }
  // Read by the web processes when they start and by the first web view, so it is settled before the
  // context exists.
  choosePaintingMode();
  self->context_.reset(webkit_web_context_new());
  auto* context = self->context_.get();
  // Web content runs in WebKit's bubblewrap sandbox; the bridge extension must be visible inside it.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_web_extensions_directory(context, opts.extensionDirectory.c_str());
  webkit_web_context_add_path_to_sandbox(context, opts.extensionDirectory.c_str(), TRUE);
  // The window shows one application page and never goes back and forth like a browser, so the
  // back/forward page cache and the browser model's large in-memory resource cache only hold memory
  // for the whole day the desktop stays open.
  WebKitCacheModel model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
#ifdef VL_DEV_PROFILE
  // Development builds can switch back to the browser model, so the memory benchmark can show what
  // the choice saves.
  if (const char* wanted = g_getenv("VL_WEB_CACHE_MODEL"); wanted && g_str_equal(wanted, "browser"))
    model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
#endif
  webkit_web_context_set_cache_model(context, model);

  std::string scheme(command_grant::kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serveLocalOrigin, &self->options_, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  attachDownloadHandler(context);

#ifdef VL_DEV_PROFILE
  if (opts.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(automationStarted), &self->options_);
  }
#else
  if (opts.automation) return fail("this build has no automation mode");
#endif
  return self;
}

}  // namespace vl::platform::linux_gtk
