/*
 * Turns the script commands arriving as WebKit user messages into calls on the app and sends the
 * result back as JSON. A message passes its checks in a fixed order: name, parameter type, JSON
 * shape, grant, handler lookup. The first check to fail ends the work, and for a bridge command it
 * also sends a refusal. Handlers only return an answer; sending it is left to the dispatching
 * code, so each of its exits replies once. One constant table serves both the dispatch and the
 * query whether a command has a handler.
 */
#include "command_bridge.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "bridge_protocol.h"
#include "command_grant.h"
#include "command_handlers.h"
#include "linux_app.h"
#include "webview_window.h"

namespace vl::platform::linux_gtk {
namespace {

using nlohmann::json;

// Nothing is unreferenced here: the new variant and the new message both start with floating
// references, which the calls receiving them take over.
void reply(WebKitUserMessage* message, const json& answer) {
  std::string text = answer.dump();
  auto* response = webkit_user_message_new(bridge::kReplyMessage, g_variant_new_string(text.c_str()));
  webkit_user_message_send_reply(message, response);
}

json refused(const std::string& why) { return json{{"ok", false}, {"error", why}}; }
json answered(json value) { return json{{"ok", true}, {"value", std::move(value)}}; }

using native_commands::NativeCommand;

// One handler per command this backend carries out, keyed by the shared table's ids. Commands of the
// withheld sets have none: the grant refuses them before a handler is looked for.
using Handler = json (*)(LinuxApp& app, const WebViewWindow& window, const json& args);

struct CommandHandler {
  NativeCommand command;
  Handler run;
};

json appName(LinuxApp& app, const WebViewWindow& /*window*/, const json& /*args*/) {
  return answered(app.config().productName);
}

json appVersion(LinuxApp& app, const WebViewWindow& /*window*/, const json& /*args*/) {
  return answered(app.packageVersion().toString());
}

json windowTitle(LinuxApp& /*app*/, const WebViewWindow& window, const json& /*args*/) {
  return answered(window.title());
}

json windowLabel(LinuxApp& /*app*/, const WebViewWindow& window, const json& /*args*/) {
  return answered(window.label());
}

// A failed lookup and an empty list both become a null value, so the page gets either null or an
// array with at least one address.
json deepLinkCurrent(LinuxApp& app, const WebViewWindow& /*window*/, const json& /*args*/) {
  auto urls = app.launchUrls();
  if (!urls || urls->empty()) return answered(nullptr);
  return answered(*urls);
}

json openUrl(LinuxApp& app, const WebViewWindow& /*window*/, const json& args) {
  // The contains test has to precede the indexing, because operator[] on a const json is undefined
  // for a missing key.
  if (!args.is_object() || !args.contains("url") || !args["url"].is_string())
    return refused("a url is required");
  auto url = parseUrl(args["url"].get<std::string>());
  static const std::set<std::string> openable{"mailto", "tel", "http", "https"};
  if (!url || !openable.contains(url->scheme)) return refused("the opener does not open this address");
  auto opened = app.openWithSystem(url->text);
  return opened ? answered(nullptr) : refused(opened.error().message);
}

constexpr std::array kHandlers{
    CommandHandler{NativeCommand::AppName, appName},
    CommandHandler{NativeCommand::AppVersion, appVersion},
    CommandHandler{NativeCommand::WindowTitle, windowTitle},
    CommandHandler{NativeCommand::WindowLabel, windowLabel},
    CommandHandler{NativeCommand::DeepLinkCurrent, deepLinkCurrent},
    CommandHandler{NativeCommand::OpenerOpenUrl, openUrl},
};

// Null means no handler; otherwise the pointer refers into the constant table and stays valid for
// the whole run.
const CommandHandler* handlerFor(NativeCommand command) {
  const auto* found = std::find_if(kHandlers.begin(), kHandlers.end(),
                                   [&](const CommandHandler& handler) { return handler.command == command; });
  return found == kHandlers.end() ? nullptr : found;
}

}  // namespace

bool handleBridgeMessage(LinuxApp& app, const WebViewWindow& window, WebKitUserMessage* message) {
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::kCommandMessage) != 0) return false;
  GVariant* params = webkit_user_message_get_parameters(message);
  // g_variant_get needs a format that matches the value, so the type is checked before unpacking.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(bridge::kCommandParams))) {
    reply(message, refused("malformed command"));
    return true;
  }
  const char* frameUri = nullptr;
  const char* topUri = nullptr;
  const char* request = nullptr;
  // The "&s" form lends pointers into the message's own parameters: don't free them or keep them
  // beyond the message.
  g_variant_get(params, "(&s&s&s)", &frameUri, &topUri, &request);
  // Without exceptions, bad JSON yields a discarded value that is not an object, so "{" and "[1]"
  // both end as a malformed command.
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
  // The command is dereferenced only once the grant has allowed it, which relies on every allowed
  // decision carrying one.
  const auto* handler = handlerFor(*decision.command);
  if (!handler) {
    reply(message, refused("the command is not available on this platform"));
    return true;
  }
  // Missing args become an empty object, but args of another type, such as 5, pass through
  // unchanged, so a handler must check the shape itself.
  reply(message, handler->run(app, window, parsed.value("args", json::object())));
  return true;
}

bool hasCommandHandler(native_commands::NativeCommand command) { return handlerFor(command) != nullptr; }

}  // namespace vl::platform::linux_gtk
