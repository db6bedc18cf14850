/*
 * Follows a deep link from its raw JSON payload to the window calls it causes. The first tests
 * cover parsing the payload and deriving the target URL; the later ones run handleDeepLink and
 * onSecondLaunch against a FakeApp and compare its recorded calls. Since the call log is compared
 * in order, a changed or additional window call fails a test even when the final page is right.
 * Each test builds its own app, and openMainWindow clears the log so that set-up calls do not
 * count.
 */
#include "deep_link.h"

#include <gtest/gtest.h>

#include "host_settings.h"
#include "host_test_support.h"
#include "setup_host.h"

using vl::parseDeepLinkPayload;
using vl::parseUrl;
using vl::platform::fake::FakeApp;
using vl::platform::fake::Op;
using vl::test::callsStartingWith;

namespace {

constexpr const char* kStart = "https://velmora.app/desktop/";

// A fake app with the main window open on the start URL and no calls recorded yet.
void openMainWindow(FakeApp& app, bool withPolicy = false) {
  vl::platform::WebViewWindowOptions options;
  options.label = "main";
  options.url = *parseUrl(kStart);
  if (withPolicy) {
    auto handle = app.handle();
    const auto destinations =
        vl::makeDestinations("velmora.app", "auth.velmora.app", "p.example", "s.example");
    // The handle and destinations are captured by value because the callback moves into the app
    // with the options and is called after this function has returned.
    options.decideNavigation = [handle, destinations](const vl::Url& url) {
      return vl::decideNavigation(handle, destinations, url);
    };
  }
  // A failing ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(app.createWebViewWindow(std::move(options)));
  app.clearCalls();
}

void deliver(FakeApp& app, const char* link) {
  const auto url = parseUrl(link);
  ASSERT_TRUE(url) << link;
  vl::handleDeepLink(app.handle(), *url, kStart);
}

// The full sequence for one link when the window exists. The log records attempts, so the same
// list is expected when one of the calls fails.
std::vector<std::string> navigate(const std::string& target) {
  return {"findWindow main", "navigateTo main " + target, "unminimizeWindow main", "focusWindow main"};
}

}  // namespace

TEST(DeepLinkPayload, valid_arrays) {
  // An empty array is a valid payload holding no links, which differs from the empty optional that
  // a rejected payload gives.
  const auto none = parseDeepLinkPayload("[]");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  const auto two =
      parseDeepLinkPayload(R"([" velmoradesktop://auth-callback?a=1", "https://velmora.app/x"])");
  EXPECT_FALSE(two) << "a URL with a leading space is not an absolute URL";

  const auto links =
      parseDeepLinkPayload(R"(["velmoradesktop://auth-callback?a=1", "https://velmora.app/x"])");
  ASSERT_TRUE(links);
  ASSERT_EQ(links->size(), 2u);
  EXPECT_EQ((*links)[0].query, "a=1");
  EXPECT_EQ((*links)[1].host, "velmora.app");
}

TEST(DeepLinkPayload, anything_but_an_array_of_absolute_urls_is_ignored_whole) {
  // Several rows put a good link before the bad part, so a parser that kept what it had read so
  // far would fail. The last row uses an ordinary literal because a raw string would not turn \xff
  // into the byte, which can never occur in valid UTF-8.
  const char* cases[] = {
      "",
      "null",
      "{}",
      R"({"0": "velmoradesktop://a"})",
      R"("velmoradesktop://auth-callback?a=1")",
      "[",
      R"(["velmoradesktop://auth-callback?a=1")",
      R"(["velmoradesktop://auth-callback?a=1", "not a url"])",
      R"(["velmoradesktop://auth-callback?a=1", "/relative"])",
      R"(["velmoradesktop://auth-callback?a=1", 42])",
      R"(["velmoradesktop://auth-callback?a=1", null])",
      R"([["velmoradesktop://auth-callback?a=1"]])",
      R"(["velmoradesktop://auth-callback?a=1"] trailing)",
      "[\"velmoradesktop://a\xff\"]",
  };
  for (const char* payload : cases) EXPECT_FALSE(parseDeepLinkPayload(payload)) << payload;
}

TEST(DeepLinkPayload, a_huge_array_is_read_in_order_and_one_bad_element_anywhere_drops_it_all) {
  // The closing bracket is left off so that the same 20000 links serve twice: closed as they are,
  // then with a bad element appended.
  std::string payload = "[";
  for (int i = 0; i < 20000; ++i)
    payload += (i ? "," : "") + std::string("\"velmoradesktop://x?n=") + std::to_string(i) + "\"";
  const auto links = parseDeepLinkPayload(payload + "]");
  ASSERT_TRUE(links);
  ASSERT_EQ(links->size(), 20000u);
  EXPECT_EQ(links->front().query, "n=0");
  EXPECT_EQ(links->back().query, "n=19999");
  EXPECT_FALSE(parseDeepLinkPayload(payload + ",\"bad link\"]"));
  // Deep nesting must not exhaust the stack.
  EXPECT_FALSE(parseDeepLinkPayload(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(DeepLinkTarget, only_the_query_travels) {
  struct Case {
    const char* link = nullptr;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"velmoradesktop://auth-callback?code=abc123", "https://velmora.app/desktop/?code=abc123"},
      {"velmoradesktop://other/path/here?code=abc&state=1", "https://velmora.app/desktop/?code=abc&state=1"},
      {"velmoradesktop://auth-callback", "https://velmora.app/desktop/"},
      {"velmoradesktop://auth-callback?code=1#fragment", "https://velmora.app/desktop/?code=1"},
      {"velmoradesktop://auth-callback#only-fragment", "https://velmora.app/desktop/"},
      {"VELMORADESKTOP://AUTH-CALLBACK?Code=X", "https://velmora.app/desktop/?Code=X"},
      {"velmoradesktop:?error_description=Access+denied%21",
       "https://velmora.app/desktop/?error_description=Access+denied%21"},
      {"velmoradesktop://auth-callback?", "https://velmora.app/desktop/?"},
      {"https://velmora.app/desktop/?code=1", std::nullopt},
      {"mailto:x@velmora.app?code=1", std::nullopt},
      {"velmoradesktopx://auth-callback?code=1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto link = parseUrl(c.link);
    ASSERT_TRUE(link) << c.link;
    const auto target = vl::deepLinkTarget(*link, kStart);
    // The URL is reduced to its text so that "no target" and a wrong target can both be compared
    // with the table's optional string.
    EXPECT_EQ(target ? std::optional(target->text) : std::nullopt, c.target) << c.link;
  }
  // A start URL that does not parse gives no target, even for a good link.
  EXPECT_FALSE(vl::deepLinkTarget(*parseUrl("velmoradesktop://a?b"), "not a url"));
}

TEST(HandleDeepLink, navigates_then_unminimises_then_focuses) {
  FakeApp app;
  openMainWindow(app);
  // Starting minimised makes the restore visible in the window's state as well as in the call log.
  app.minimize("main");
  deliver(app, "velmoradesktop://auth-callback?code=abc");
  EXPECT_EQ(app.calls(), navigate("https://velmora.app/desktop/?code=abc"));
  EXPECT_EQ(app.window("main")->currentUrl, "https://velmora.app/desktop/?code=abc");
  EXPECT_FALSE(app.window("main")->minimized);
  EXPECT_EQ(app.focusedWindow(), "main");
}

TEST(HandleDeepLink, the_target_passes_the_navigation_policy) {
  FakeApp app;
  openMainWindow(app, /*withPolicy=*/true);
  deliver(app, "velmoradesktop://auth-callback?code=abc");
  EXPECT_EQ(app.window("main")->currentUrl, "https://velmora.app/desktop/?code=abc");
  EXPECT_TRUE(app.window("main")->refusedLoads.empty());
  // A link's target must load inside the window: neither refused by the policy nor handed to the
  // system.
  EXPECT_EQ(callsStartingWith(app.calls(), {"openWithSystem"}), std::vector<std::string>{});
}

// The single failure hits the first link, whichever step it is. Both links must still record their
// four calls, eight in all, and the second must end up loaded, so a failure may neither cut a
// sequence short nor affect the next link.
TEST(HandleDeepLink, each_failure_is_ignored_and_the_next_step_still_runs) {
  for (Op op : {Op::NavigateTo, Op::UnminimizeWindow, Op::FocusWindow}) {
    FakeApp app;
    openMainWindow(app);
    app.failOperation(op, "failed", 1);
    deliver(app, "velmoradesktop://auth-callback?n=1");
    deliver(app, "velmoradesktop://auth-callback?n=2");
    auto want = navigate("https://velmora.app/desktop/?n=1");
    const auto second = navigate("https://velmora.app/desktop/?n=2");
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(app.calls(), want);
    EXPECT_EQ(app.window("main")->currentUrl, "https://velmora.app/desktop/?n=2");
  }
}

TEST(HandleDeepLink, without_a_main_window_the_link_is_dropped) {
  FakeApp app;
  deliver(app, "velmoradesktop://auth-callback?code=abc");
  // The lookup is the only call: with no window found, handling stops before navigating and
  // creates no window.
  EXPECT_EQ(app.calls(), std::vector<std::string>{"findWindow main"});
}

TEST(HandleDeepLink, links_of_other_schemes_do_nothing) {
  FakeApp app;
  openMainWindow(app);
  deliver(app, "https://evil.example/?code=abc");
  deliver(app, "mailto:x@y.z");
  // Not even findWindow is recorded, so the scheme is checked before the window is looked up.
  EXPECT_TRUE(app.calls().empty());
}

// Links are not deduplicated; a repeat navigates again although the window already shows that URL.
TEST(HandleDeepLink, the_same_link_twice_loads_twice) {
  FakeApp app;
  openMainWindow(app);
  deliver(app, "velmoradesktop://auth-callback?code=abc");
  deliver(app, "velmoradesktop://auth-callback?code=abc");
  EXPECT_EQ(callsStartingWith(app.calls(), {"navigateTo"}).size(), 2u);
}

TEST(HandleDeepLink, the_shipped_start_url_is_the_base) {
  FakeApp app;
  openMainWindow(app);
  // The third argument is left out here, unlike in deliver, so the base comes from the default.
  vl::handleDeepLink(app.handle(), *parseUrl("velmoradesktop://auth-callback?code=q"));
  const std::string want = std::string(vl::settings::kStartUrl) + "?code=q";
  EXPECT_EQ(callsStartingWith(app.calls(), {"navigateTo"}),
            std::vector<std::string>{"navigateTo main " + want});
}

// Arguments that are not deep links are skipped, including the program path. Each of the two links
// runs its full four calls, in argument order, and the closing lookup and focus follow once,
// making ten calls. The "#f" of the second link is dropped.
TEST(OnSecondLaunch, links_among_the_arguments_are_handled_then_the_window_takes_the_focus) {
  FakeApp app;
  openMainWindow(app);
  app.minimize("main");
  vl::onSecondLaunch(app.handle(),
                     {"/usr/bin/velmora-desktop", "--flag", "velmoradesktop://auth-callback?x=1",
                      "plain words", "velmoradesktop://auth-callback?x=2#f"},
                     "/home/someone");
  const std::string start(vl::settings::kStartUrl);
  auto want = navigate(start + "?x=1");
  const auto second = navigate(start + "?x=2");
  want.insert(want.end(), second.begin(), second.end());
  want.insert(want.end(), {"findWindow main", "focusWindow main"});
  EXPECT_EQ(app.calls(), want);
  EXPECT_FALSE(app.window("main")->minimized);
}

TEST(OnSecondLaunch, without_a_link_the_window_only_takes_the_focus) {
  FakeApp app;
  openMainWindow(app);
  app.minimize("main");
  vl::onSecondLaunch(app.handle(), {"/usr/bin/velmora-desktop"}, "/");
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"findWindow main", "focusWindow main"}));
  // The launch itself calls only focusWindow; unminimising belongs to the handling of a link.
  EXPECT_TRUE(app.window("main")->minimized) << "only a link unminimises";
  EXPECT_EQ(app.focusedWindow(), "main");
}

// An argument can parse as a URL and still be no deep link. It must leave the page alone, and the
// launch still focuses the window.
TEST(OnSecondLaunch, a_web_url_is_neither_opened_nor_navigated) {
  FakeApp app;
  openMainWindow(app);
  vl::onSecondLaunch(app.handle(), {"velmora-desktop", "https://evil.example/?code=1"}, "/");
  EXPECT_EQ(app.calls(), (std::vector<std::string>{"findWindow main", "focusWindow main"}));
  EXPECT_EQ(app.window("main")->currentUrl, kStart);
}

TEST(OnSecondLaunch, a_failing_focus_and_a_missing_window_are_ignored) {
  {
    FakeApp app;
    openMainWindow(app);
    app.failOperation(Op::FocusWindow);
    vl::onSecondLaunch(app.handle(), {"velmora-desktop"}, "/");
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"findWindow main", "focusWindow main"}));
  }
  {
    FakeApp app;
    vl::onSecondLaunch(app.handle(), {"velmora-desktop", "velmoradesktop://auth-callback?x=1"}, "/");
    // One lookup comes from the link and the other from the final focus step, so a dropped link
    // does not end the launch handling early.
    EXPECT_EQ(app.calls(), (std::vector<std::string>{"findWindow main", "findWindow main"}));
  }
}
