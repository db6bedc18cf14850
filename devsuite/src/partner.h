#pragma once

#include "context.h"

namespace vl::devsuite {

// The partner app on the partner address: its start page, its hand-off page (the profile's partner
// hand-off address, which reads the one-time code from its fragment) and the call with which that page
// redeems the code. The pages are the files of <site>/partner/.
void registerPartnerRoutes(Servers& servers, Context& ctx);

}  // namespace vl::devsuite
