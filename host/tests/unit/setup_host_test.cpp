/*
 * Runs setupHost against a fake application that records platform calls as text, and checks their
 * order, the window's options and what happens when a step fails. A successful setup listens for
 * deep links, creates the main window, spawns the background task and then reads the launch URLs.
 * After setup, the tests drive the fake as a page or the system would, with navigations, new
 * windows and deep-link events, and compare the calls that result. Later steps depend on earlier
 * ones, so a failed window leaves no task behind.
 */
#include "setup_host.h"

#include <gtest/gtest.h>

#include <atomic>

#include "deep_link.h"
#include "host_settings.h"
#include "host_test_support.h"

using vl::parseUrl;
using vl::platform::fake::FakeApp;
using vl::platform::fake::Op;
using vl::test::callsStartingWith;

namespace {

constexpr const char* kStart = "https://velmora.app/desktop/";

// One application with its settings. setup() hands over a freshly built SetupSettings, and
// taskRuns outlives it to show whether the background task has run.
struct Harness {
  FakeApp app;
  // The counter is shared because the task's lambda captures its own copy of the pointer; the
  // count stays valid however long the application keeps the task.
  std::shared_ptr<std::atomic<int>> taskRuns = std::make_shared<std::atomic<int>>(0);

  vl::SetupSettings settings(std::string startUrl = kStart) const {
    return vl::SetupSettings{
        .startUrl = std::move(startUrl),
        .destinations =
            vl::makeDestinations("velmora.app", "auth.velmora.app", "partner.example", "store.example"),
        .backgroundTask = [runs = taskRuns](const vl::platform::AppHandle&) { ++*runs; },
    };
  }
  vl::Result<void> setup(const std::string& startUrl = kStart) {
    return vl::setupHost(app.handle(), settings(startUrl));
  }
};

}  // namespace

TEST(SetupHost, calls_the_platform_in_order) {
  Harness h;
  h.app.setLaunchUrls({});
  ASSERT_TRUE(h.setup());
  // The listener comes first so that a link arriving during setup has a receiver, and the launch
  // URLs come last because routing them needs the window.
  EXPECT_EQ(h.app.calls(), (std::vector<std::string>{"listenEvent deep-link://new-url",
                                                     "createWebViewWindow main https://velmora.app/desktop/",
                                                     "spawnTask", "launchUrls"}));
}

TEST(SetupHost, opens_the_main_window_with_exactly_its_settings) {
  Harness h;
  ASSERT_TRUE(h.setup());
  const auto window = h.app.window("main");
  ASSERT_TRUE(window);
  const auto& options = window->options;
  EXPECT_EQ(options.label, "main");
  EXPECT_EQ(options.url.text, kStart);
  EXPECT_EQ(options.title, "Velmora Desktop");
  EXPECT_EQ(options.innerSize.width, 1440);
  EXPECT_EQ(options.innerSize.height, 900);
  EXPECT_EQ(options.minInnerSize.width, 900);
  EXPECT_EQ(options.minInnerSize.height, 600);
  ASSERT_EQ(options.topLevelInitScripts.size(), 1u);
  EXPECT_EQ(options.topLevelInitScripts[0], "window.__VL_DESKTOP_APP = true;");
  // The length is checked beside the text, so an edit to both script strings that adds or drops a
  // character still fails here.
  EXPECT_EQ(options.topLevelInitScripts[0].size(), 31u);
  ASSERT_TRUE(options.decideNavigation);
  ASSERT_TRUE(options.onNewWindow);
  // The first load passed the window's own decider.
  EXPECT_EQ(window->currentUrl, kStart);
  EXPECT_TRUE(window->refusedLoads.empty());
}

TEST(SetupHost, installs_the_navigation_policy_and_the_new_window_handler) {
  Harness h;
  ASSERT_TRUE(h.setup());
  // Drops the calls made by setup, so the list compared below holds only what the page's actions
  // caused.
  h.app.clearCalls();
  EXPECT_TRUE(h.app.pageNavigates("main", "https://docs.velmora.app/"));
  EXPECT_FALSE(h.app.pageNavigates("main", "https://evil.example/"));
  EXPECT_FALSE(h.app.pageNavigates("main", "tel:+1555"));
  // A new window is refused even for the application's own address, which goes to the system
  // instead, as the second expected call shows.
  EXPECT_EQ(h.app.pageOpensWindow("main", "https://velmora.app/desktop/"),
            vl::platform::NewWindowDecision::Refuse);
  // The "tel:" navigation is refused without any call, so it does not reach the system either.
  EXPECT_EQ(h.app.calls(), (std::vector<std::string>{"openWithSystem https://evil.example/",
                                                     "openWithSystem https://velmora.app/desktop/"}));
  // Only the allowed navigation moved the window; the two refused ones left its address alone.
  EXPECT_EQ(h.app.window("main")->currentUrl, "https://docs.velmora.app/");
}

TEST(SetupHost, starts_the_background_task_once_without_waiting_for_it) {
  Harness h;
  ASSERT_TRUE(h.setup());
  // The task is queued with the platform and runs only when runSpawnedTasks is called, so a slow
  // task cannot hold up setup.
  EXPECT_EQ(*h.taskRuns, 0) << "setupHost must not run the task itself";
  EXPECT_EQ(h.app.pendingTasks(), 1u);
  h.app.runSpawnedTasks();
  EXPECT_EQ(*h.taskRuns, 1);
}

TEST(SetupHost, the_shipped_settings_use_the_profile_start_url_and_spawn_the_update_task) {
  const auto shipped = vl::shippedSetupSettings();
  EXPECT_EQ(shipped.startUrl, vl::settings::kStartUrl);
  EXPECT_TRUE(shipped.backgroundTask);
  EXPECT_EQ(shipped.destinations.suiteHosts, vl::shippedDestinations().suiteHosts);
}

TEST(SetupHost, a_start_url_that_does_not_parse_fails_before_any_window) {
  // The bad values cover an empty text, one without a scheme, one without a host and one with a
  // space in the host.
  for (const char* bad : {"", "desktop/", "https://", "http://a b/desktop/"}) {
    Harness h;
    const auto result = h.setup(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_NE(result.error().message.find("start URL"), std::string::npos);
    // The listener is already registered when the start URL is parsed, so it is the one call that
    // remains after this failure.
    EXPECT_EQ(h.app.calls(), std::vector<std::string>{"listenEvent deep-link://new-url"}) << bad;
    EXPECT_EQ(h.app.pendingTasks(), 0u);
  }
}

TEST(SetupHost, a_window_that_cannot_be_created_fails_setup_with_its_error) {
  Harness h;
  // The fake still records the failed call, which is why createWebViewWindow appears in the
  // expected list.
  h.app.failOperation(Op::CreateWebViewWindow, "the web engine is missing");
  const auto result = h.setup();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "the web engine is missing");
  EXPECT_EQ(h.app.calls(),
            (std::vector<std::string>{"listenEvent deep-link://new-url",
                                      "createWebViewWindow main https://velmora.app/desktop/"}));
  EXPECT_EQ(h.app.pendingTasks(), 0u);
}

TEST(SetupHost, launch_urls_are_routed_after_the_window_exists) {
  Harness h;
  // Two usable links surround a text that is no URL and a web address, to show that a bad entry
  // does not stop the ones after it.
  h.app.setLaunchUrls({"velmoradesktop://auth-callback?code=first", "not a url", "https://evil.example/",
                       "velmoradesktop://auth-callback?code=second"});
  ASSERT_TRUE(h.setup());
  // The filter also keeps openWithSystem, so the list proves that the web address was dropped and
  // not handed to the system.
  EXPECT_EQ(callsStartingWith(h.app.calls(), {"createWebViewWindow", "navigateTo", "openWithSystem"}),
            (std::vector<std::string>{"createWebViewWindow main https://velmora.app/desktop/",
                                      "navigateTo main https://velmora.app/desktop/?code=first",
                                      "navigateTo main https://velmora.app/desktop/?code=second"}));
  // Both links navigate the same window in turn, so the last one decides where it ends.
  EXPECT_EQ(h.app.window("main")->currentUrl, "https://velmora.app/desktop/?code=second");
}

TEST(SetupHost, an_error_from_the_launch_urls_is_ignored) {
  Harness h;
  h.app.failOperation(Op::LaunchUrls, "the deep-link service is unavailable");
  EXPECT_TRUE(h.setup());
  // Being the last call, launchUrls failed after the window and task were in place, and setup
  // still succeeds.
  EXPECT_EQ(h.app.calls().back(), "launchUrls");
}

TEST(SetupHost, deep_link_events_reach_handle_deep_link_in_array_order) {
  Harness h;
  ASSERT_TRUE(h.setup());
  h.app.clearCalls();
  // The second link has another host, "x", yet its query is carried to the start URL in the same
  // way.
  h.app.emit("deep-link://new-url", R"(["velmoradesktop://auth-callback?n=1", "velmoradesktop://x?n=2"])");
  EXPECT_EQ(callsStartingWith(h.app.calls(), {"navigateTo"}),
            (std::vector<std::string>{"navigateTo main https://velmora.app/desktop/?n=1",
                                      "navigateTo main https://velmora.app/desktop/?n=2"}));
}

TEST(SetupHost, malformed_deep_link_events_do_nothing) {
  Harness h;
  ASSERT_TRUE(h.setup());
  h.app.clearCalls();
  // One bad element discards the whole array: the valid link before "bad" must not navigate. A
  // bare JSON string is refused too, since the payload has to be an array.
  for (const char* payload : {"[]", R"(["velmoradesktop://auth-callback?n=1", "bad"])", "{}", "not json",
                              R"("velmoradesktop://auth-callback?n=1")"}) {
    h.app.emit("deep-link://new-url", payload);
  }
  EXPECT_TRUE(h.app.calls().empty());
}

TEST(SetupHost, the_listener_exists_before_the_window_and_drops_links_while_there_is_none) {
  Harness h;
  h.app.failOperation(Op::CreateWebViewWindow, "no window");
  ASSERT_FALSE(h.setup());
  h.app.clearCalls();
  // Setup failed, but its listener remains. The event leads to a search for the main window, and
  // with none found the link is neither navigated to nor kept in a visible call.
  h.app.emit("deep-link://new-url", R"(["velmoradesktop://auth-callback?n=1"])");
  EXPECT_EQ(h.app.calls(), std::vector<std::string>{"findWindow main"});
}
