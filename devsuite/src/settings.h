#pragma once

#include <optional>
#include <string>

#include "context.h"

namespace vl::devsuite {

// The settings of the build profile compiled into devsuite, for the given port: the page origin and the
// allowed sign-in return addresses follow the profile's start URL. VL_DEVSUITE_ACCESS_TTL (seconds) in
// the environment shortens access tokens for tests.
Settings profileSettings();

// Reads VL_DEVSUITE_ACCESS_TTL; gives an error message when it is set but not a positive number.
std::optional<std::string> applyEnvironment(Settings& settings);

// "http://127.0.0.1:8787" for "http://127.0.0.1:8787/desktop/".
std::string originOf(const std::string& url);

}  // namespace vl::devsuite
