#pragma once

// What the web-process extension and the UI process say to each other about a command. Shared by both
// sides; plain constants only, so the extension library needs nothing else from the host.

namespace vl::bridge {

// Web process to UI process: a WebKitUserMessage with this name and the parameters
// (frame URI, top-level URI, request JSON {"command": name, "args": object}) as "(sss)".
inline constexpr const char* kCommandMessage = "vl-command";
inline constexpr const char* kCommandParams = "(sss)";
// The reply: one string, the JSON {"ok": true, "value": ...} or {"ok": false, "error": text}.
inline constexpr const char* kReplyMessage = "vl-command-reply";
// The function the extension defines in every document: __vlCommand(requestJson, callback).
inline constexpr const char* kScriptFunction = "__vlCommand";

}  // namespace vl::bridge
