#pragma once

#include "context.h"

namespace vl::devsuite {

// Canary paths for containment tests: any request, of any method, to a path under "/__canary/" on any
// of the four addresses is recorded in the store (address, method and path), whatever the answer. A test
// plants such addresses in a hostile document and then asks GET /__canary-hits on the site address for what
// reached the suite; an empty list means the document loaded nothing.
Result<void> migrateCanary(Db& db);
void registerCanaryRoutes(Servers& servers, Context& ctx);

}  // namespace vl::devsuite
