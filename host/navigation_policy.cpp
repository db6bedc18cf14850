#include "navigation_policy.h"

#include <algorithm>

#include "host_settings.h"

namespace vl {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool endsWithAny(const std::vector<std::string>& suffixes, std::string_view host) {
  return std::any_of(suffixes.begin(), suffixes.end(),
                     [host](const std::string& suffix) { return host.ends_with(suffix); });
}

bool matchesAuthorizeRule(const AuthorizeRule& rule, const Url& url) {
  return !rule.host.empty() && url.host == rule.host && url.path.starts_with(rule.pathPrefix);
}

}  // namespace

AllowedDestinations makeDestinations(std::string_view suiteDomain, std::string_view authHost,
                                     std::string_view partnerHost, std::string_view storeHost) {
  const std::string domain(suiteDomain);
  return AllowedDestinations{
      .allowedSchemes = {"about", "blob", "data"},
      .webSchemes = {"http", "https"},
      .suiteHosts = {domain, "www." + domain},
      .authorize = {.host = std::string(authHost), .pathPrefix = "/auth/v1/authorize"},
      .suiteSubdomains = {"." + domain},
      .appHosts = {std::string(partnerHost), std::string(storeHost)},
      .externalSchemes = {"http", "https", "mailto"},
  };
}

const AllowedDestinations& shippedDestinations() {
  static const AllowedDestinations destinations = makeDestinations(
      settings::kSuiteDomain, settings::kAuthHost, settings::kPartnerHost, settings::kStoreHost);
  return destinations;
}

NavigationVerdict judgeNavigation(const AllowedDestinations& destinations, const Url& url) {
  const NavigationVerdict allow{.allow = true, .openExternally = false};
  const NavigationVerdict refuse{.allow = false,
                                 .openExternally = contains(destinations.externalSchemes, url.scheme)};

  if (contains(destinations.allowedSchemes, url.scheme)) return allow;
  // The host lists name web destinations. Applied to any scheme they would let "javascript://" or
  // "file://" URLs that merely name a suite host into the view.
  if (!contains(destinations.webSchemes, url.scheme)) return refuse;
  if (contains(destinations.suiteHosts, url.host)) return allow;
  // The authorize page must leave the view even when the auth service lives under the suite domain:
  // the sign-in has to happen in the system browser, which returns through the host's URL scheme.
  if (matchesAuthorizeRule(destinations.authorize, url)) return refuse;
  if (endsWithAny(destinations.suiteSubdomains, url.host)) return allow;
  if (contains(destinations.appHosts, url.host)) return allow;
  return refuse;
}

bool decideNavigation(const platform::AppHandle& app, const AllowedDestinations& destinations,
                      const Url& url) {
  const NavigationVerdict verdict = judgeNavigation(destinations, url);
  if (verdict.openExternally) openExternally(app, url.text);
  return verdict.allow;
}

platform::NewWindowDecision handleNewWindow(const platform::AppHandle& app, const Url& url,
                                            const platform::WindowFeatures& /*features*/) {
  // Only addresses that a browser or mail program opens leave the app. Any other scheme the page asks
  // a window for would hand another program page-made content (blob:, data:), a local file (file:) or
  // a forged sign-in callback (this app's own scheme), so such a request opens nothing.
  if (contains(shippedDestinations().externalSchemes, url.scheme)) openExternally(app, url.text);
  return platform::NewWindowDecision::Refuse;
}

void openExternally(const platform::AppHandle& app, const std::string& urlText) {
  // Nothing is shown or logged when the desktop has no handler: the page simply stays where it was.
  (void)app->openWithSystem(urlText);
}

}  // namespace vl
