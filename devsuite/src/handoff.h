#pragma once

#include <optional>
#include <string>

#include "context.h"

namespace vl::devsuite {

// The account hand-off: POST /api/account/handoff with a bearer token answers a one-time code
// {"tokenHash", "url"} that the partner app's hand-off page redeems for the user's id within five
// minutes, once.
void registerHandoffRoutes(Servers& servers, Context& ctx);

// Redeems a hand-off code: gives the user id once, then never again; nothing for an unknown or expired
// code.
Result<std::optional<std::string>> redeemHandoff(Context& ctx, const std::string& code);

}  // namespace vl::devsuite
