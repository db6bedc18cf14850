#include "linux/painting_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vl::platform::linux_gtk {
namespace {

namespace fs = std::filesystem;

// A device folder of its own per test (standing for /dev), holding the named entries.
class PaintingMode : public ::testing::Test {
 protected:
  void SetUp() override {
    dev_ = fs::temp_directory_path() / ("vl-dev-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dev_ / "dri");
    if (const char* was = std::getenv(kCpuPaintingVariable)) saved_ = was;
    ::unsetenv(kCpuPaintingVariable);
  }
  void TearDown() override {
    fs::remove_all(dev_);
    if (saved_)
      ::setenv(kCpuPaintingVariable, saved_->c_str(), 1);
    else
      ::unsetenv(kCpuPaintingVariable);
  }
  // `name` is relative to the device folder, e.g. "dri/renderD128".
  void add(const std::string& name) { std::ofstream(dev_ / name).put('\0'); }
  static std::optional<std::string> chosen() {
    const char* value = std::getenv(kCpuPaintingVariable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  fs::path dev_;
  std::optional<std::string> saved_;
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
  fs::remove(dev_ / "dri/renderD128");
  add("nvidia0");
  EXPECT_TRUE(hasGpuDriver(dev_)) << "NVIDIA's driver draws without its DRM module";
  EXPECT_FALSE(hasGpuDriver(dev_ / "missing"));
}

TEST_F(PaintingMode, without_a_gpu_driver_the_processor_paints) {
  add("dri/card0");
  EXPECT_TRUE(choosePaintingMode(dev_));
  EXPECT_EQ(chosen(), "1");
}

TEST_F(PaintingMode, with_a_gpu_driver_the_engine_keeps_its_own_choice) {
  add("dri/renderD128");
  EXPECT_FALSE(choosePaintingMode(dev_));
  EXPECT_EQ(chosen(), std::nullopt);
}

TEST_F(PaintingMode, a_choice_in_the_environment_stands) {
  ::setenv(kCpuPaintingVariable, "0", 1);
  EXPECT_FALSE(choosePaintingMode(dev_));
  EXPECT_EQ(chosen(), "0");
  add("dri/renderD128");
  ::setenv(kCpuPaintingVariable, "1", 1);
  EXPECT_TRUE(choosePaintingMode(dev_));
  EXPECT_EQ(chosen(), "1");
}

}  // namespace
}  // namespace vl::platform::linux_gtk
