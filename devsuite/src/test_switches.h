#pragma once

#include <string>
#include <string_view>

#include "context.h"

namespace vl::devsuite {

// Switches that tests flip by writing one word into <data-dir>/switches/<name>; without the file every
// service behaves normally. A file rather than a request, so that tests of the real host window can
// flip them as easily as browser tests, and nothing on the network can.
//   catalogue  "fail": the catalogue script answers 503; "hang": its answer does not come while the
//              switch says so; "extra": the launcher lists only its "extra" link
//   handoff    "fail": the account hand-off answers 500; "empty": it succeeds without a tokenHash
//   content    "cut": a file's content answer announces its length, sends half of it and closes the
//              connection, as a connection lost in the middle of a body does
std::string switchValue(const Context& ctx, std::string_view name);

// Installs the site server's pre-routing handler that applies the switches.
void registerTestSwitches(Servers& servers, Context& ctx);

}  // namespace vl::devsuite
