/*
 * Tables of cases for the two steps an update address goes through: expandEndpoint fills in the
 * placeholders, and isAllowedUpdateUrl decides whether the result may be fetched, its flag
 * choosing between the release and the development rules.
 */
#include <gtest/gtest.h>

#include "update/endpoint.h"

namespace vl::update {
namespace {

TEST(UpdateEndpoint, PlaceholdersAreReplacedPlainAndPercentEncoded) {
  // In order: current version, target, architecture and bundle type, as the expected addresses
  // below show.
  EndpointValues values{"0.1.1", "linux", "x86_64", "tar"};
  // An unknown placeholder stays as written, and a repeated one is replaced each time. The hex
  // digits of an encoded brace may be in either case.
  const std::pair<const char*, const char*> cases[] = {
      {"https://u.test/desktop/updates/latest.json", "https://u.test/desktop/updates/latest.json"},
      {"https://u.test/{{target}}/{{arch}}/{{current_version}}?type={{bundle_type}}",
       "https://u.test/linux/x86_64/0.1.1?type=tar"},
      {"https://u.test/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D/"
       "%7B%7Bbundle_type%7D%7D",
       "https://u.test/linux-x86_64/0.1.1/tar"},
      {"https://u.test/{{target}}/{{target}}", "https://u.test/linux/linux"},
      {"https://u.test/{{unknown}}", "https://u.test/{{unknown}}"},
  };
  for (auto [endpoint, expected] : cases) EXPECT_EQ(expandEndpoint(endpoint, values), expected) << endpoint;
}

TEST(UpdateEndpoint, ReleaseSettingAcceptsOnlyHttps) {
  const std::pair<const char*, bool> cases[] = {
      {"https://velmora.app/desktop/updates/latest.json", true},
      {"HTTPS://velmora.app/x", true},
      {"http://velmora.app/desktop/updates/latest.json", false},
      {"http://127.0.0.1:8787/desktop/updates/latest.json", false},
      {"ftp://velmora.app/x", false},
      {"file:///etc/passwd", false},
      {"https:///nohost", false},
      {"not a url", false},
  };
  for (auto [url, allowed] : cases) EXPECT_EQ(isAllowedUpdateUrl(url, false), allowed) << url;
}

TEST(UpdateEndpoint, DevSettingAddsPlainHttpToLoopbackOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://velmora.app/x", true},
      {"http://127.0.0.1:8787/desktop/updates/latest.json", true},
      {"http://127.255.3.4/x", true},
      {"http://localhost:8787/x", false},
      {"http://128.0.0.1/x", false},
      {"http://127.0.0.1.example.com/x", false},
      {"http://127.0.0.1@example.com/x", false},
      {"http://0127.0.0.1/x", false},
      {"http://[::1]:8787/x", false},
      {"http://10.0.0.1/x", false},
      {"HTTP://127.0.0.1/x", true},
      // Read as the navigation policy reads them: forms a browser would take for another address.
      {"http://0x7f.0.0.1/x", false},
      {"http://127.1/x", false},
      {"http://127.0.0.1./x", false},
      {"http://127.0.0.1\\@example.com/x", false},
      {"http://127.0.0.1:8787 /x", false},
      {"http:127.0.0.1/x", false},
  };
  for (auto [url, allowed] : cases) EXPECT_EQ(isAllowedUpdateUrl(url, true), allowed) << url;
}

}  // namespace
}  // namespace vl::update
