#pragma once

#include <string>

#include "context.h"

namespace vl::devsuite {

// The settings of the build profile compiled into devsuite, for the given port: the page origin and the
// allowed sign-in return addresses follow the profile's start URL. VL_DEVSUITE_ACCESS_TTL (seconds) in
// the environment shortens access tokens for tests.
Settings profileSettings();

// Reads the lifetimes tests and developers may change, in seconds: VL_DEVSUITE_ACCESS_TTL (access tokens,
// at least 1), VL_DEVSUITE_REFRESH_REUSE (the reuse interval of a spent refresh token, 0 turns it off)
// and VL_DEVSUITE_UPLOAD_MAX_AGE (uploads never committed, at least 1). Refuses with a message naming
// the first variable that is set but not such a number.
Result<void> applyEnvironment(Settings& settings);

// "http://127.0.0.1:8787" for "http://127.0.0.1:8787/desktop/".
std::string originOf(const std::string& url);

}  // namespace vl::devsuite
