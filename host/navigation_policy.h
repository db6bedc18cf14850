#pragma once

// The navigation policy of the main web view: which addresses it may show, and what happens to the
// others. The decision itself is pure logic over a parsed URL and a set of allowed destinations, so
// that tests can hold it against the dev profile's loopback hosts and a release-like domain alike.

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vl {

// Pages of the auth service that must open in the system browser even on an otherwise allowed host.
struct AuthorizeRule {
  std::string host;
  std::string pathPrefix;
};

// Matching is exact byte comparison on the parts of a URL parsed by vl::parseUrl, which lower-cases
// the scheme and the host of web URLs.
struct AllowedDestinations {
  std::vector<std::string> allowedSchemes;   // load whatever the host
  std::vector<std::string> webSchemes;       // the only schemes the host lists below apply to
  std::vector<std::string> suiteHosts;       // equal
  AuthorizeRule authorize;                   // refused even where a later rule would allow
  std::vector<std::string> suiteSubdomains;  // the host ends with one (each starts with ".")
  std::vector<std::string> appHosts;         // equal
  std::vector<std::string> externalSchemes;  // refused URLs of these schemes go to the system opener
};

// The lists for a suite domain, the auth service's host and the two catalogue app hosts.
AllowedDestinations makeDestinations(std::string_view suiteDomain, std::string_view authHost,
                                     std::string_view partnerHost, std::string_view storeHost);

// The lists of this build's profile.
const AllowedDestinations& shippedDestinations();

struct NavigationVerdict {
  bool allow = false;
  bool openExternally = false;  // only ever true for a refused URL

  bool operator==(const NavigationVerdict&) const = default;
};

// The decision alone, with no side effect.
NavigationVerdict judgeNavigation(const AllowedDestinations& destinations, const Url& url);

// Asked before every navigation of the main web view and its frames; true loads. A refused URL of an
// external scheme is handed to the system opener first.
bool decideNavigation(const platform::AppHandle& app, const AllowedDestinations& destinations,
                      const Url& url);

// Every new-window request goes to the system opener, whatever its address; the view opens nothing.
platform::NewWindowDecision handleNewWindow(const platform::AppHandle& app, const Url& url,
                                            const platform::WindowFeatures& features);

// Hands the text to the user's default handler for its scheme; a failure is ignored.
void openExternally(const platform::AppHandle& app, const std::string& urlText);

}  // namespace vl
