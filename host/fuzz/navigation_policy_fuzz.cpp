// Feeds arbitrary text through URL parsing and the navigation policy, for the dev profile's loopback
// destinations and a release-like domain. The policy must never let the view load a web address whose
// host is outside the lists, and what it allows must read the same when its serialised text is parsed
// again (the web view and the system opener see the text, not our fields).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "navigation_policy.h"

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
  for (const auto& entry : list) {
    if (entry == value) return true;
  }
  return false;
}

bool hostIsListed(const vl::AllowedDestinations& d, const std::string& host) {
  if (contains(d.suiteHosts, host) || contains(d.appHosts, host)) return true;
  for (const auto& suffix : d.suiteSubdomains) {
    if (host.ends_with(suffix)) return true;
  }
  return false;
}

[[noreturn]] void violation(const char* what, const vl::Url& url) {
  std::fprintf(stderr, "navigation policy invariant broken: %s: %s (host '%s')\n", what, url.text.c_str(),
               url.host.c_str());
  std::abort();
}

void check(const vl::AllowedDestinations& destinations, const vl::Url& url) {
  const auto verdict = vl::judgeNavigation(destinations, url);
  if (verdict.allow && verdict.openExternally) violation("allowed and opened", url);
  if (!verdict.allow) {
    if (verdict.openExternally != contains(destinations.externalSchemes, url.scheme)) {
      violation("opener not matching the scheme", url);
    }
    return;
  }
  if (contains(destinations.allowedSchemes, url.scheme)) return;
  if (url.scheme != "http" && url.scheme != "https") violation("allowed a non-web scheme by host", url);
  if (!hostIsListed(destinations, url.host)) violation("allowed an unlisted host", url);
  if (url.host == destinations.authorize.host && url.path.starts_with(destinations.authorize.pathPrefix)) {
    violation("allowed the authorize page", url);
  }
  const auto again = vl::parseUrl(url.text);
  if (!again) violation("allowed text that does not parse again", url);
  if (again->scheme != url.scheme || again->host != url.host) violation("text reads differently", url);
  if (!vl::judgeNavigation(destinations, *again).allow) violation("text decides differently", url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto dev = vl::makeDestinations("127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4");
  static const auto release =
      vl::makeDestinations("velmora.app", "auth.velmora.app", "partner.example", "store.example");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = vl::parseUrl(text);
  if (!url) return 0;
  check(dev, *url);
  check(release, *url);
  return 0;
}
