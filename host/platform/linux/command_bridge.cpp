/*
 * Answers commands that a page sends through the web-process extension. A message passes through
 * fixed stages: its name, its parameter types, its JSON shape, the grant decision, and only then
 * the command itself. Every message with the command name gets exactly one reply on the path it
 * takes, while other messages are left for the caller.
 */
#include "command_bridge.h"

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <set>

#include "bridge_protocol.h"
#include "command_grant.h"
#include "linux_app.h"
#include "webview_window.h"

namespace vl::platform::linux_gtk {
namespace {

using nlohmann::json;

void reply(WebKitUserMessage* message, const json& answer) {
  std::string text = answer.dump();
  auto* response = webkit_user_message_new(bridge::kReplyMessage, g_variant_new_string(text.c_str()));
  // No unref is needed: the new message starts with a floating reference, which sending the reply
  // takes over.
  webkit_user_message_send_reply(message, response);
}

json refused(const std::string& why) { return json{{"ok", false}, {"error", why}}; }
json answered(json value) { return json{{"ok", true}, {"value", std::move(value)}}; }

// Carries out a command the grant allowed.
json run(LinuxApp& app, const WebViewWindow& window, const std::string& command, const json& args) {
  if (command == "app.name") return answered(app.config().productName);
  if (command == "app.version") return answered(app.packageVersion().toString());
  if (command == "window.title") return answered(window.title());
  if (command == "window.label") return answered(window.label());
  if (command == "deep-link.current") {
    auto urls = app.launchUrls();
    // Having no launch URL is a normal answer, sent as ok with a null value, not as an error.
    if (!urls || urls->empty()) return answered(nullptr);
    return answered(*urls);
  }
  if (command == "opener.open-url") {
    if (!args.is_object() || !args.contains("url") || !args["url"].is_string())
      return refused("a url is required");
    auto url = parseUrl(args["url"].get<std::string>());
    static const std::set<std::string> openable{"mailto", "tel", "http", "https"};
    if (!url || !openable.contains(url->scheme)) return refused("the opener does not open this address");
    // Passes on the text of the parsed URL, not the page's raw string, so what is opened is what
    // the scheme check saw. A "file:" address, for example, never gets here.
    auto opened = app.openWithSystem(url->text);
    return opened ? answered(nullptr) : refused(opened.error().message);
  }
  return refused("the command is not available on this platform");
}

}  // namespace

bool handleBridgeMessage(LinuxApp& app, const WebViewWindow& window, WebKitUserMessage* message) {
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::kCommandMessage) != 0) return false;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(bridge::kCommandParams))) {
    reply(message, refused("malformed command"));
    return true;
  }
  const char* frameUri = nullptr;
  const char* topUri = nullptr;
  const char* request = nullptr;
  // The "&" makes the three strings borrowed pointers into params: they must not be freed, and are
  // valid only while the message lives.
  g_variant_get(params, "(&s&s&s)", &frameUri, &topUri, &request);
  // With exceptions off, bad JSON yields a discarded value; is_object() is false for it, so it
  // ends in the same refusal as a wrong shape.
  json parsed = json::parse(request, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    reply(message, refused("malformed command"));
    return true;
  }
  command_grant::CommandRequest asked{window.label(), frameUri, topUri, parsed["command"].get<std::string>()};
  auto decision = command_grant::decide(app.config().grants, asked);
  if (!decision.allowed) {
    reply(message, refused(decision.reason));
    return true;
  }
  // A request without "args" runs with an empty object. The command passed on is the same string
  // the grant was asked about.
  reply(message, run(app, window, asked.command, parsed.value("args", json::object())));
  return true;
}

}  // namespace vl::platform::linux_gtk
