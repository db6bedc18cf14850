#pragma once

// Whether a document may call a native command. Pure logic: the Linux backend hands it what the web
// process reported about the sender (the sending frame's URI and its page's top-level URI) and the
// label of the window the message came from; nothing here touches the toolkit.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_config.h"
#include "native_commands.h"

namespace vl::command_grant {

// The origin under which the host serves its own documents (the embedded page build).
inline constexpr std::string_view kLocalScheme = "vlhost";
inline constexpr std::string_view kLocalHost = "app";

struct CommandRequest {
  std::string windowLabel;
  std::string frameUri;     // the document that sent the command
  std::string topLevelUri;  // the top-level document of the same web view
  std::string command;      // e.g. "window.title"
};

struct Decision {
  bool allowed = false;
  std::string reason;  // why a command was refused; empty when allowed
  // The command allowed, for the bridge to carry out; nullopt when refused.
  std::optional<native_commands::NativeCommand> command;
};

// True when the URI is a document of the host's own origin.
bool isLocalDocument(std::string_view uri);

// Allowed only when a grant names the window, the sender and its top-level document are both of the
// host's own origin, the command is known and its set is granted and not withheld.
Decision decide(const std::vector<CommandGrant>& grants, const CommandRequest& request);

}  // namespace vl::command_grant
