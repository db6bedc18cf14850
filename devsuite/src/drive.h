#pragma once

#include "context.h"

namespace vl::devsuite {

// The drive service and the account hand-off: their schema in the devsuite store.
Result<void> migrateDrive(Db& db);

// The drive service under /api/drive/v1/ and the account hand-off under /api/account/handoff, on the
// site address. Every request needs a bearer access token of the auth service; each user sees only
// their own nodes.
void registerDriveRoutes(Servers& servers, Context& ctx);

}  // namespace vl::devsuite
