#include "command_grant.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vl::command_grant {
namespace {

struct KnownCommand {
  std::string_view name;
  std::string_view set;
};

// The commands the bridge knows. Commands of withheld sets are listed so that a refusal can say why.
constexpr std::array kCommands{
    KnownCommand{"app.name", "core:app:default"},
    KnownCommand{"app.version", "core:app:default"},
    KnownCommand{"window.title", "core:window:default"},
    KnownCommand{"window.label", "core:window:default"},
    KnownCommand{"event.emit", "core:event:default"},
    KnownCommand{"deep-link.current", "deep-link:default"},
    KnownCommand{"opener.open-url", "opener:default"},
    KnownCommand{"dialog.message", "dialog:default"},
    KnownCommand{"dialog.ask", "dialog:default"},
    KnownCommand{"updater.check", "updater:default"},
    KnownCommand{"updater.install", "updater:default"},
    KnownCommand{"process.exit", "process:default"},
    KnownCommand{"process.restart", "process:default"},
};

constexpr std::array<std::string_view, 3> kWithheldPrefixes{"dialog:", "updater:", "process:"};

Decision refuse(std::string reason) { return Decision{false, std::move(reason)}; }

}  // namespace

std::optional<std::string_view> commandSetOf(std::string_view command) {
  for (const auto& known : kCommands) {
    if (known.name == command) return known.set;
  }
  return std::nullopt;
}

bool isWithheldSet(std::string_view commandSet) {
  return std::any_of(kWithheldPrefixes.begin(), kWithheldPrefixes.end(),
                     [&](std::string_view prefix) { return commandSet.starts_with(prefix); });
}

bool isLocalDocument(std::string_view uri) {
  // WebKit reports URIs in their serialised form (scheme and host lower-case), so an exact prefix is
  // enough; anything written differently is not ours and is refused.
  std::string origin = std::string(kLocalScheme) + "://" + std::string(kLocalHost);
  if (uri == origin) return true;
  return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

Decision decide(const std::vector<CommandGrant>& grants, const CommandRequest& request) {
  auto set = commandSetOf(request.command);
  if (!set) return refuse("unknown command");
  if (isWithheldSet(*set)) return refuse("the command is not available to documents");
  if (!isLocalDocument(request.frameUri)) return refuse("the sending document is not the host's own");
  if (!isLocalDocument(request.topLevelUri))
    return refuse("the window shows a document that is not the host's own");
  for (const auto& grant : grants) {
    if (grant.windowLabel != request.windowLabel) continue;
    // A grant that covers remote documents too is still limited here to local ones: none is shipped,
    // and a remote URL is never named by a grant.
    if (std::find(grant.commandSets.begin(), grant.commandSets.end(), *set) != grant.commandSets.end()) {
      return Decision{true, {}};
    }
  }
  return refuse("no grant covers the command in this window");
}

}  // namespace vl::command_grant
