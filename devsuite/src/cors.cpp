/*
 * Compares a request's Origin with the configured page origin and adds CORS headers on a match;
 * preflights build on the same step as actual answers.
 */
#include "cors.h"

#include <string>

namespace vl::devsuite {

namespace {

bool fromPage(const httplib::Request& req, const Settings& settings) {
  const auto origin = req.get_header_value("Origin");
  // The match is on the whole string, so another scheme or port fails. A request without Origin
  // reads as empty and never matches, even if pageOrigin is unset.
  return !origin.empty() && origin == settings.pageOrigin;
}

}  // namespace

void allowPageOrigin(const httplib::Request& req, httplib::Response& res, const Settings& settings,
                     const CorsPolicy& policy) {
  // The answer differs by origin, so caches must keep them apart whoever asked.
  res.set_header("Vary", "Origin");
  if (!fromPage(req, settings)) return;
  res.set_header("Access-Control-Allow-Origin", settings.pageOrigin);
  if (!policy.exposeHeaders.empty())
    res.set_header("Access-Control-Expose-Headers", std::string(policy.exposeHeaders));
}

void answerPreflight(const httplib::Request& req, httplib::Response& res, const Settings& settings,
                     const CorsPolicy& policy) {
  // Runs before the origin test so that the 403 carries Vary too.
  allowPageOrigin(req, res, settings, policy);
  if (!fromPage(req, settings)) {
    res.status = 403;
    return;
  }
  res.status = 204;
  res.set_header("Access-Control-Allow-Methods", std::string(policy.methods));
  res.set_header("Access-Control-Allow-Headers", std::string(policy.requestHeaders));
  // Browsers may reuse the preflight answer for ten minutes, so a changed policy can take that
  // long to reach an open page.
  res.set_header("Access-Control-Max-Age", "600");
}

}  // namespace vl::devsuite
