/*
 * Checks how GPU device nodes and two environment variables together decide whether the processor
 * paints and whether compositing uses GL. The tests fill a throwaway device folder through add(),
 * pass it to hasGpuDriver or choosePaintingMode, and read the outcome from the returned mode and
 * from the variables left in the process environment. That environment is shared by the whole
 * process, so the fixture clears both variables before a test and puts the earlier values back
 * after it.
 */
#include "linux/painting_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::platform::linux_gtk {
namespace {

namespace fs = std::filesystem;

// A device folder of its own per test (standing for /dev), holding the named entries, with the
// painting switches cleared from the environment while it runs.
class PaintingMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps the tests of one run apart,
    // so no test deletes a folder another is using.
    dev_ = fs::temp_directory_path() / ("vl-dev-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // add() opens files with ofstream, which creates no folders, so "dri" has to exist before a
    // test adds "dri/card0".
    fs::create_directories(dev_ / "dri");
    for (const char* variable : kSwitches) {
      // The value is copied into saved_ before unsetenv, after which the pointer from getenv may
      // no longer be valid.
      if (const char* was = std::getenv(variable)) saved_.emplace_back(variable, was);
      ::unsetenv(variable);
    }
  }
  void TearDown() override {
    fs::remove_all(dev_);
    // choosePaintingMode can set a switch that was unset before the test, so both are cleared
    // first; restoring the saved ones alone would leak it into the next test.
    for (const char* variable : kSwitches) ::unsetenv(variable);
    for (const auto& [variable, value] : saved_) ::setenv(variable.c_str(), value.c_str(), 1);
  }
  // `name` is relative to the device folder, e.g. "dri/renderD128".
  void add(const std::string& name) { std::ofstream(dev_ / name).put('\0'); }
  static std::optional<std::string> chosen(const char* variable) {
    // An unset variable gives nullopt, which stays distinct from one set to an empty string.
    const char* value = std::getenv(variable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  static constexpr const char* kSwitches[] = {kCpuPaintingVariable, kNoCompositingVariable};
  fs::path dev_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(PaintingMode, a_render_node_or_an_nvidia_device_is_a_gpu_driver) {
  EXPECT_FALSE(hasGpuDriver(dev_));
  add("dri/card0");
  add("nvidiactl");
  add("nvidia-modeset");
  add("dri/renderDx");
  EXPECT_FALSE(hasGpuDriver(dev_)) << "a display controller or a control device alone draws nothing";
  add("dri/renderD128");
  EXPECT_TRUE(hasGpuDriver(dev_));
  // With the render node gone, only nvidia0 can account for the next true result.
  fs::remove(dev_ / "dri/renderD128");
  add("nvidia0");
  EXPECT_TRUE(hasGpuDriver(dev_)) << "NVIDIA's driver draws without its DRM module";
  EXPECT_FALSE(hasGpuDriver(dev_ / "missing"));
}

TEST_F(PaintingMode, without_a_gpu_driver_the_processor_paints_and_composites) {
  add("dri/card0");
  const auto mode = choosePaintingMode(dev_);
  EXPECT_TRUE(mode.processorPainting);
  EXPECT_FALSE(mode.glCompositing);
  EXPECT_EQ(chosen(kCpuPaintingVariable), "1");
  EXPECT_EQ(chosen(kNoCompositingVariable), "1");
}

TEST_F(PaintingMode, with_a_gpu_driver_the_engine_keeps_its_own_choice) {
  add("dri/renderD128");
  const auto mode = choosePaintingMode(dev_);
  EXPECT_FALSE(mode.processorPainting);
  EXPECT_TRUE(mode.glCompositing);
  EXPECT_EQ(chosen(kCpuPaintingVariable), std::nullopt);
  EXPECT_EQ(chosen(kNoCompositingVariable), std::nullopt);
}

// Each switch set in the environment stands, whatever the machine has, and leaves the other to the
// machine.
TEST_F(PaintingMode, a_choice_in_the_environment_stands) {
  struct Case {
    const char* device;  // nullptr: no GPU driver
    const char* painting;
    const char* compositingOff;
    bool processorPainting;
    bool glCompositing;
  };
  const Case cases[] = {
      {nullptr, "0", nullptr, false, false},
      {nullptr, nullptr, "0", true, true},
      {"dri/renderD128", "1", nullptr, true, true},
      {"dri/renderD128", nullptr, "1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device ? c.device : "no GPU driver") + ", painting " +
                 (c.painting ? c.painting : "unset") + ", compositing off " +
                 (c.compositingOff ? c.compositingOff : "unset"));
    // The previous row's choosePaintingMode may have left "1" in a switch, which this row would
    // then read as a choice made in the environment.
    for (const char* variable : kSwitches) ::unsetenv(variable);
    fs::remove_all(dev_);
    fs::create_directories(dev_ / "dri");
    if (c.device) add(c.device);
    if (c.painting) ::setenv(kCpuPaintingVariable, c.painting, 1);
    if (c.compositingOff) ::setenv(kNoCompositingVariable, c.compositingOff, 1);
    const auto mode = choosePaintingMode(dev_);
    EXPECT_EQ(mode.processorPainting, c.processorPainting);
    EXPECT_EQ(mode.glCompositing, c.glCompositing);
    // A switch left unset is set for the machine only where it has no GPU driver.
    const std::string forMachine = c.device ? "unset" : "1";
    // In the first row painting is "0" and there is no device: the painting switch stays "0",
    // while the unset compositing switch becomes "1", which is why glCompositing is false there.
    EXPECT_EQ(chosen(kCpuPaintingVariable).value_or("unset"), c.painting ? c.painting : forMachine);
    EXPECT_EQ(chosen(kNoCompositingVariable).value_or("unset"),
              c.compositingOff ? c.compositingOff : forMachine);
  }
}

}  // namespace
}  // namespace vl::platform::linux_gtk
