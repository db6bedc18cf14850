/*
 * Drives `runHost` against a `FakeBackend` that records what the platform is asked to do. A normal
 * run builds the platform with its services, runs the loop and performs setup on the fake app,
 * after which the tests read the calls of the backend and of its app separately. Failures take two
 * routes: a bad configuration or build ends in a `FatalStop` exception, while a failing setup
 * makes `runHost` return a nonzero status.
 */
#include "run_host.h"

#include <gtest/gtest.h>

#include "host_config_record.h"
#include "host_test_support.h"

using vl::platform::fake::FakeBackend;
using vl::platform::fake::FatalStop;

TEST(RunHost, registers_the_six_services_in_order_then_runs_setup) {
  FakeBackend backend;
  // An unusual status such as 7 shows that `runHost` passes on the backend's result and does not
  // return a constant.
  backend.setExitStatus(7);
  EXPECT_EQ(vl::runHost(backend), 7);
  EXPECT_EQ(backend.calls(), (std::vector<std::string>{
                                 "build updater,dialog,process,single-instance,deep-link,opener", "run"}));
  // Only the single-instance service carries a callback.
  for (const auto& service : backend.definition().services) {
    // The cast asks whether the callback is set; a callback on another service, or none on this
    // one, fails.
    EXPECT_EQ(static_cast<bool>(service.onSecondLaunch), service.name == "single-instance") << service.name;
  }
  // The setup step ran once when the loop was ready: the main window is open on the start URL.
  const auto calls = backend.app()->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "listenEvent deep-link://new-url"), 1);
  ASSERT_TRUE(backend.app()->window("main"));
}

TEST(RunHost, hands_the_compiled_in_configuration_to_the_platform) {
  FakeBackend backend;
  (void)vl::runHost(backend);
  ASSERT_TRUE(backend.config());
  EXPECT_EQ(backend.config()->productName, "Velmora Desktop");
  EXPECT_EQ(backend.config()->version.toString(), VL_PROJECT_VERSION);
  EXPECT_EQ(backend.app()->packageVersion().toString(), VL_PROJECT_VERSION);
}

TEST(RunHost, a_failing_build_stops_with_the_fatal_start_message) {
  FakeBackend backend;
  backend.failBuild("the web engine is missing");
  try {
    (void)vl::runHost(backend);
    // Reached only if `runHost` returns, which would mean that the failed build did not stop the
    // start.
    FAIL() << "runHost returned";
  } catch (const FatalStop& stop) {
    EXPECT_STREQ(stop.what(), "error while running Velmora Desktop: the web engine is missing");
  }
  EXPECT_EQ(backend.calls().back(), "fatal error while running Velmora Desktop: the web engine is missing");
  EXPECT_TRUE(backend.app()->calls().empty()) << "no window and no setup after a failed build";
}

TEST(RunHost, a_configuration_that_does_not_build_stops_before_the_platform_is_built) {
  FakeBackend backend;
  try {
    (void)vl::runHost(backend, [] { return vl::buildHostConfigWithVersion("0.1"); });
    FAIL() << "runHost returned";
  } catch (const FatalStop& stop) {
    // `0.1` has two numbers where a version needs three, so building the configuration fails and
    // its reason ends up in the fatal message.
    EXPECT_STREQ(stop.what(),
                 "error while running Velmora Desktop: the version '0.1' is not a semantic version");
  }
  EXPECT_EQ(backend.calls().size(), 1u) << "only the fatal stop, no build";
}

TEST(RunHost, a_failing_setup_is_reported_by_the_platform) {
  FakeBackend backend;
  backend.app()->failOperation(vl::platform::fake::Op::CreateWebViewWindow, "cannot create the window");
  EXPECT_NE(vl::runHost(backend), 0);
  EXPECT_EQ(backend.calls().back(), "setup failed: cannot create the window");
}

TEST(RunHost, a_second_launch_reaches_on_second_launch) {
  FakeBackend backend;
  (void)vl::runHost(backend);
  // Setup's own calls are cleared, so the count of `navigateTo` below covers the second launch
  // alone.
  backend.app()->clearCalls();
  backend.secondLaunch({"velmora-desktop", "velmoradesktop://auth-callback?x=1"}, "/tmp");
  const auto calls = backend.app()->calls();
  ASSERT_FALSE(calls.empty());
  // Focusing comes last, after the link in the arguments has been followed once.
  EXPECT_EQ(calls.back(), "focusWindow main");
  EXPECT_EQ(vl::test::callsStartingWith(calls, {"navigateTo"}).size(), 1u);
}
