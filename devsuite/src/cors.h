#pragma once

// CORS for the page's origin, the one origin that may read the services' answers from another origin.
// Other origins get no CORS headers, so browsers keep their pages from reading the answers. The
// credentials flag is never set: the page sends its token itself.

#include <httplib.h>

#include <string_view>

#include "context.h"

namespace vl::devsuite {

// What a service lets the page do across origins.
struct CorsPolicy {
  std::string_view methods;         // answered to a preflight, e.g. "GET, POST, OPTIONS"
  std::string_view requestHeaders;  // request headers the page may send
  std::string_view exposeHeaders;   // response headers the page may read beyond the simple ones ("" none)
};

// Marks an actual answer readable by the page when the request came from its origin.
void allowPageOrigin(const httplib::Request& req, httplib::Response& res, const Settings& settings,
                     const CorsPolicy& policy);

// Answers a preflight: 204 with the policy for the page's origin, 403 for any other.
void answerPreflight(const httplib::Request& req, httplib::Response& res, const Settings& settings,
                     const CorsPolicy& policy);

}  // namespace vl::devsuite
