#include "command_grant.h"

#include <algorithm>
#include <utility>

namespace vl::command_grant {
namespace {

Decision refuse(std::string reason) { return Decision{false, std::move(reason), std::nullopt}; }

}  // namespace

bool isLocalDocument(std::string_view uri) {
  // WebKit reports URIs in their serialised form (scheme and host lower-case), so an exact prefix is
  // enough; anything written differently is not ours and is refused.
  std::string origin = std::string(kLocalScheme) + "://" + std::string(kLocalHost);
  if (uri == origin) return true;
  return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

Decision decide(const std::vector<CommandGrant>& grants, const CommandRequest& request) {
  auto known = native_commands::findNativeCommand(request.command);
  if (!known) return refuse("unknown command");
  if (!native_commands::isGrantable(*known)) return refuse("the command is not available to documents");
  if (!isLocalDocument(request.frameUri)) return refuse("the sending document is not the host's own");
  if (!isLocalDocument(request.topLevelUri))
    return refuse("the window shows a document that is not the host's own");
  for (const auto& grant : grants) {
    if (grant.windowLabel != request.windowLabel) continue;
    // A grant that covers remote documents too is still limited here to local ones: none is shipped,
    // and a remote URL is never named by a grant.
    if (std::find(grant.commandSets.begin(), grant.commandSets.end(), known->set) !=
        grant.commandSets.end()) {
      return Decision{true, {}, known->id};
    }
  }
  return refuse("no grant covers the command in this window");
}

}  // namespace vl::command_grant
