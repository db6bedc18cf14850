/*
 * Builds the settings in two steps: profileSettings fills them from constants compiled in, and
 * applyEnvironment then overwrites three lifetimes from environment variables. The page origin and
 * the port are both cut out of the start URL, so they cannot drift apart from it.
 */
#include "settings.h"

#include <cstdlib>

#include "devsuite_profile.h"

namespace vl::devsuite {

std::string originOf(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  // Starts behind "://", so that its slashes are not taken for the start of the path.
  auto path = url.find('/', scheme + 3);
  return path == std::string::npos ? url : url.substr(0, path);
}

namespace {

int portOf(const std::string& url) {
  auto origin = originOf(url);
  auto colon = origin.rfind(':');
  if (colon == std::string::npos || colon < origin.find("://") + 3) return 80;
  return std::atoi(origin.c_str() + colon + 1);
}

}  // namespace

Settings profileSettings() {
  Settings s;
  s.startUrl = profile::kStartUrl;
  // The start URL must be set before this line and the next, which derive from it.
  s.pageOrigin = originOf(s.startUrl);
  s.port = portOf(s.startUrl);
  s.authUrl = profile::kAuthUrl;
  s.anonKey = profile::kAnonKey;
  s.apiBase = profile::kApiBase;
  s.partnerHost = profile::kPartnerHost;
  s.storeHost = profile::kStoreHost;
  s.partnerHandoffUrl = profile::kPartnerHandoffUrl;
  s.updateEndpoint = profile::kUpdateEndpoint;
  s.demoEmail = profile::kDemoEmail;
  s.demoPassword = profile::kDemoPassword;
  s.unverifiedEmail = profile::kUnverifiedEmail;
  s.unverifiedPassword = profile::kUnverifiedPassword;
  // The page sends its own address when it runs in a browser and the host's scheme inside the host.
  s.redirectAllowList = {s.startUrl, "velmoradesktop://auth-callback"};
  return s;
}

Result<void> applyEnvironment(Settings& settings) {
  const struct {
    const char* name;
    std::int64_t* target;
    long long least;
  } numbers[] = {
      {"VL_DEVSUITE_ACCESS_TTL", &settings.accessTtlSeconds, 1},
      {"VL_DEVSUITE_REFRESH_REUSE", &settings.refreshReuseSeconds, 0},
      {"VL_DEVSUITE_UPLOAD_MAX_AGE", &settings.uploadMaxAgeSeconds, 1},
  };
  for (const auto& number : numbers) {
    const char* text = std::getenv(number.name);
    // An unset or empty variable keeps the value the settings already have.
    if (!text || !*text) continue;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // strtoll stops at the first character it cannot use, so "15m" leaves end at "m" and is
    // refused.
    if (*end != '\0' || value < number.least) {
      // Values from earlier rows are already stored by now, so after a failure the settings may be
      // partly changed.
      return fail(std::string(number.name) + " must be a number of seconds of at least " +
                  std::to_string(number.least) + ", got '" + text + "'");
    }
    *number.target = value;
  }
  return success();
}

}  // namespace vl::devsuite
