/*
 * Runs tables of addresses through the navigation rules and checks whether each loads in the view,
 * goes to the system opener or does nothing. `judgeNavigation` gives a verdict with no side
 * effects, so the large tables use it through `expectCases`. `decideNavigation` and
 * `handleNewWindow` act on an app handle, so their tests use a `FakeApp` and read its recorded
 * calls to see what would have been opened. Addresses pass through `parseUrl` first, because the
 * rules work on parsed URLs and some refusals happen at that step.
 */
#include "navigation_policy.h"

#include <gtest/gtest.h>

#include "host_settings.h"
#include "host_test_support.h"

using vl::AllowedDestinations;
using vl::makeDestinations;
using vl::NavigationVerdict;
using vl::parseUrl;

namespace {

// `Nothing` covers two situations: an address that does not parse, and one that parses but is
// neither loaded nor handed on. The tables do not tell them apart, so a row's `why` text says
// which one is meant.
enum class Expect { Load, Browser, Nothing };

// `why` plays no part in the check; it appears in the trace of a failing row.
struct Case {
  const char* url;
  Expect expect;
  const char* why;
};

// Parses as the web view's backend does: a URL that does not parse is refused before any decider.
std::optional<NavigationVerdict> verdictFor(const AllowedDestinations& destinations, const char* text) {
  const auto url = parseUrl(text);
  if (!url) return std::nullopt;
  return vl::judgeNavigation(destinations, *url);
}

// Compares whole verdicts for `Load` and `Browser`, so a row fails if an address were both loaded
// and opened outside. An ASSERT inside leaves this function, so a row that unexpectedly fails to
// parse also skips the rows after it.
void expectCases(const AllowedDestinations& destinations, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The trace lasts until the end of this iteration, so a failure below is reported with its own
    // row's address and reason.
    SCOPED_TRACE(std::string(c.url) + " (" + c.why + ")");
    const auto verdict = verdictFor(destinations, c.url);
    switch (c.expect) {
      case Expect::Load:
        ASSERT_TRUE(verdict.has_value());
        EXPECT_EQ(*verdict, (NavigationVerdict{.allow = true, .openExternally = false}));
        break;
      case Expect::Browser:
        ASSERT_TRUE(verdict.has_value());
        EXPECT_EQ(*verdict, (NavigationVerdict{.allow = false, .openExternally = true}));
        break;
      case Expect::Nothing:
        // A missing verdict passes here because `verdict &&` stops before the dereference.
        EXPECT_FALSE(verdict && verdict->allow);
        EXPECT_FALSE(verdict && verdict->openExternally);
        break;
    }
  }
}

// A release-like profile: the auth service lives under the suite domain, as in config/release.env.
const AllowedDestinations kRelease =
    makeDestinations("velmora.app", "auth.velmora.app", "partner.example", "store.example");
// The auth service on a host of its own, outside the suite domain.
const AllowedDestinations kOutsideAuth =
    makeDestinations("velmora.app", "project.auth-host.example", "partner.example", "store.example");
// The dev profile's loopback addresses.
const AllowedDestinations kDev = makeDestinations("127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4");

}  // namespace

TEST(NavigationPolicy, release_like_destinations) {
  expectCases(
      kRelease,
      {
          // Suite hosts, whatever the port, path or case.
          {"https://velmora.app/desktop/", Expect::Load, "the start URL"},
          {"https://www.velmora.app/app/#apps", Expect::Load, "the www suite host"},
          {"HTTPS://VELMORA.APP/Desktop/", Expect::Load, "upper case is lower-cased by parsing"},
          {"https://velmora.app:8443/x", Expect::Load, "a port does not change the host"},
          {"http://velmora.app/", Expect::Load, "the host rules do not look at http or https"},
          {"https://%76elmora.app/", Expect::Load, "a percent-encoded host is decoded as a browser does"},
          // Subdomains need the dot.
          {"https://docs.velmora.app/", Expect::Load, "a subdomain"},
          {"https://a.b.velmora.app/x?y#z", Expect::Load, "a deeper subdomain"},
          {"https://evilvelmora.app/", Expect::Browser, "ends with the domain's name without the dot"},
          {"https://velmora.app.evil.example/", Expect::Browser, "the domain as a label of another host"},
          {"https://velmora.app@evil.example/", Expect::Browser, "the domain as user info"},
          {"https://velmora.app./", Expect::Browser, "a trailing dot is another name"},
          {"https://v\xD0\xB5lmora.app/", Expect::Browser, "a look-alike international name"},
          // The authorize page leaves the view even though its host is a suite subdomain.
          {"https://auth.velmora.app/auth/v1/"
           "authorize?provider=google&redirect_to=velmoradesktop%3A%2F%2Fauth-callback",
           Expect::Browser, "the Google sign-in"},
          {"https://AUTH.velmora.app/auth/v1/authorize", Expect::Browser, "the authorize page in upper case"},
          {"https://auth.velmora.app/auth/v1/token", Expect::Load,
           "another page of an auth host under the domain"},
          // App hosts are exact.
          {"https://partner.example/handoff/", Expect::Load, "the partner app"},
          {"https://store.example/", Expect::Load, "the store app"},
          {"https://sub.partner.example/", Expect::Browser, "app hosts have no subdomain rule"},
          {"https://partner.example.evil.example/", Expect::Browser, "an app host as a label"},
          {"http://example.com/", Expect::Browser, "any other web host"},
          // Allowed schemes load whatever they name.
          {"about:blank", Expect::Load, "a blank document"},
          {"about:srcdoc", Expect::Load, "a frame's inline document"},
          {"blob:https://velmora.app/6f1c2d", Expect::Load, "an object URL"},
          {"data:text/html,%3Cp%3Ehi", Expect::Load, "a data URL"},
          {"DATA:text/plain,x", Expect::Load, "an upper-case allowed scheme"},
          // Mail goes to the mail program; every other scheme is dropped.
          {"mailto:someone@velmora.app", Expect::Browser, "a mail address"},
          {"tel:+15551234", Expect::Nothing, "a telephone link"},
          {"file:///etc/passwd", Expect::Nothing, "a file URL"},
          {"file://velmora.app/etc/passwd", Expect::Nothing, "a file URL naming a suite host"},
          {"velmoradesktop://auth-callback?code=1", Expect::Nothing, "the host's own scheme"},
          {"velmoradesktop://velmora.app/?code=1", Expect::Nothing,
           "the host's own scheme naming a suite host"},
          {"vlhost://app/index.html", Expect::Nothing, "the platform's internal scheme"},
          {"javascript:alert(1)", Expect::Nothing, "script"},
          {"javascript://velmora.app/%0Aalert(1)", Expect::Nothing, "script naming a suite host"},
          {"ftp://velmora.app/", Expect::Nothing, "another scheme on a suite host"},
          {"ws://velmora.app/", Expect::Nothing, "a socket scheme on a suite host"},
          // Forms that a browser reads differently do not parse and are refused before the decider.
          {"https://velmora.app\\@evil.example/", Expect::Nothing, "a backslash before the user info"},
          {"https://velmora.app%2f.evil.example/", Expect::Nothing, "an encoded slash in the host"},
          {"https:velmora.app", Expect::Nothing, "a web URL without slashes"},
      });
}

// Here no suite rule covers the auth host, so its pages other than authorize reach the browser as
// ordinary foreign web addresses. With `kRelease`, the same kind of page loads because of the
// subdomain rule.
TEST(NavigationPolicy, an_auth_host_outside_the_suite_domain_never_loads) {
  expectCases(kOutsideAuth, {
                                {"https://project.auth-host.example/auth/v1/authorize?provider=google",
                                 Expect::Browser, "authorize"},
                                {"https://project.auth-host.example/auth/v1/user", Expect::Browser,
                                 "any other page of the auth host"},
                                {"https://project.auth-host.example/", Expect::Browser, "its root"},
                                {"https://velmora.app/desktop/", Expect::Load, "the start URL"},
                            });
}

TEST(NavigationPolicy, dev_profile_loopback_destinations) {
  expectCases(
      kDev,
      {
          {"http://127.0.0.1:8787/desktop/", Expect::Load, "the dev start URL"},
          {"http://127.0.0.1:9999/other", Expect::Load, "the suite host on another port"},
          {"http://127.0.0.2:8787/auth/v1/authorize?provider=google", Expect::Browser, "the Google sign-in"},
          {"http://127.0.0.2:8787/auth/v1/user", Expect::Browser, "another page of the auth service"},
          {"http://127.0.0.3:8787/handoff/", Expect::Load, "the partner app"},
          {"http://127.0.0.4:8787/", Expect::Load, "the store app"},
          {"http://127.0.0.5:8787/", Expect::Browser, "another loopback address"},
          {"http://localhost:8787/desktop/", Expect::Browser, "localhost is not the suite host"},
          {"http://x.127.0.0.1/", Expect::Nothing, "a numeric last label is an address, not a subdomain"},
          {"http://0x7f.0.0.1:8787/", Expect::Nothing, "a numeric form a browser rewrites"},
          {"http://127.0.0.1.:8787/", Expect::Nothing, "an address with a trailing dot"},
      });
}

TEST(NavigationPolicy, shipped_destinations_come_from_the_build_profile) {
  const auto& shipped = vl::shippedDestinations();
  const std::string domain(vl::settings::kSuiteDomain);
  // These are vector comparisons, so an extra host, a lost one or a changed order all fail. A new
  // destination has to be added here on purpose.
  EXPECT_EQ(shipped.suiteHosts, (std::vector<std::string>{domain, "www." + domain}));
  EXPECT_EQ(shipped.suiteSubdomains, (std::vector<std::string>{"." + domain}));
  EXPECT_EQ(shipped.authorize.host, vl::settings::kAuthHost);
  // This is a prefix, so the query of a sign-in address such as `?provider=google` does not affect
  // the match.
  EXPECT_EQ(shipped.authorize.pathPrefix, "/auth/v1/authorize");
  EXPECT_EQ(shipped.appHosts, (std::vector<std::string>{std::string(vl::settings::kPartnerHost),
                                                        std::string(vl::settings::kStoreHost)}));
  EXPECT_EQ(shipped.allowedSchemes, (std::vector<std::string>{"about", "blob", "data"}));
  EXPECT_EQ(shipped.externalSchemes, (std::vector<std::string>{"http", "https", "mailto"}));
  // The start URL must pass its own policy, or the window could never show the page.
  const auto start = parseUrl(vl::settings::kStartUrl);
  ASSERT_TRUE(start);
  EXPECT_TRUE(vl::judgeNavigation(shipped, *start).allow);
}

// The port, path, query and fragment must all survive into the recorded call; an opener given a
// shortened address would show another page or lose the mail's subject. The return value is false
// in both cases, because the view itself must not load what was handed on.
TEST(DecideNavigation, refused_web_and_mail_addresses_go_to_the_system_opener_with_their_full_text) {
  vl::platform::fake::FakeApp app;
  const char* texts[] = {"https://evil.example:8443/a/b?c=d#e", "mailto:someone@velmora.app?subject=Hi"};
  for (const char* text : texts) {
    const auto url = parseUrl(text);
    ASSERT_TRUE(url);
    EXPECT_FALSE(vl::decideNavigation(app.handle(), kRelease, *url));
  }
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"openWithSystem https://evil.example:8443/a/b?c=d#e",
                                                   "openWithSystem mailto:someone@velmora.app?subject=Hi"}));
}

// An empty call list separates the two outcomes that leave no trace: `about:blank` is allowed,
// while `tel:` is refused without being passed to the system.
TEST(DecideNavigation, allowed_and_silently_refused_urls_open_nothing) {
  vl::platform::fake::FakeApp app;
  EXPECT_TRUE(vl::decideNavigation(app.handle(), kRelease, *parseUrl("https://velmora.app/desktop/")));
  EXPECT_TRUE(vl::decideNavigation(app.handle(), kRelease, *parseUrl("about:blank")));
  EXPECT_FALSE(vl::decideNavigation(app.handle(), kRelease, *parseUrl("tel:+15551234")));
  EXPECT_FALSE(
      vl::decideNavigation(app.handle(), kRelease, *parseUrl("velmoradesktop://auth-callback?code=1")));
  EXPECT_TRUE(app.calls().empty());
}

TEST(DecideNavigation, a_failing_opener_leaves_the_navigation_refused) {
  vl::platform::fake::FakeApp app;
  // The fake still records the call before reporting the failure, so the test can show that the
  // opener was tried once and not repeated.
  app.failOperation(vl::platform::fake::Op::OpenWithSystem, "no handler for the scheme");
  EXPECT_FALSE(vl::decideNavigation(app.handle(), kRelease, *parseUrl("https://evil.example/")));
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"openWithSystem https://evil.example/"}));
}

// The first address is the start URL, which `decideNavigation` would load in place. A new-window
// request takes no destinations and treats it like any other web address: the system opens it and
// the view gets no second window.
TEST(HandleNewWindow, web_and_mail_addresses_go_to_the_system_opener_and_every_request_is_refused) {
  vl::platform::fake::FakeApp app;
  const char* texts[] = {"https://velmora.app/desktop/", "https://evil.example/x", "mailto:ada@example.com"};
  for (const char* text : texts) {
    EXPECT_EQ(vl::handleNewWindow(app.handle(), *parseUrl(text), {}),
              vl::platform::NewWindowDecision::Refuse);
  }
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"openWithSystem https://velmora.app/desktop/",
                                                   "openWithSystem https://evil.example/x",
                                                   "openWithSystem mailto:ada@example.com"}));
}

// `blob:` and `data:` load when a page navigates to them, but a request to open them in a new
// window is refused and not handed to the system. The two paths therefore differ for these
// schemes, and a change to one should not be copied to the other blindly.
TEST(HandleNewWindow, other_schemes_open_nothing) {
  vl::platform::fake::FakeApp app;
  const char* texts[] = {"blob:https://velmora.app/0b6f3c2e-1d1a-4f0e-9f1e-2a7c5d9e8b10",
                         "data:text/html,<b>x</b>",
                         "file:///etc/passwd",
                         "velmoradesktop://auth-callback#access_token=forged",
                         "javascript:alert(1)",
                         "tel:+15551234"};
  for (const char* text : texts) {
    const auto url = parseUrl(text);
    // Parsing has to succeed for each text, so that the refusal below is due to the scheme and not
    // to a malformed address.
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(vl::handleNewWindow(app.handle(), *url, {}), vl::platform::NewWindowDecision::Refuse) << text;
  }
  EXPECT_TRUE(app.calls().empty());
}

// The failure has no route back to the page: the answer is the same `Refuse` as when the opener
// works.
TEST(HandleNewWindow, a_failing_opener_is_ignored) {
  vl::platform::fake::FakeApp app;
  app.failOperation(vl::platform::fake::Op::OpenWithSystem);
  EXPECT_EQ(vl::handleNewWindow(app.handle(), *parseUrl("https://evil.example/"), {}),
            vl::platform::NewWindowDecision::Refuse);
}
