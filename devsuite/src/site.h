#pragma once

#include "context.h"

namespace vl::devsuite {

// The suite site on the site address: static files of Context::siteDir with their content types, 404 for
// anything else, nothing outside the site folder reachable.
void registerSiteRoutes(Servers& servers, Context& ctx);

}  // namespace vl::devsuite
