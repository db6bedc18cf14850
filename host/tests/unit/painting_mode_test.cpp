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

// A device folder of its own per test, holding the named entries.
class PaintingMode : public ::testing::Test {
 protected:
  void SetUp() override {
    dri_ = fs::temp_directory_path() / ("vl-dri-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dri_);
    if (const char* was = std::getenv(kCpuPaintingVariable)) saved_ = was;
    ::unsetenv(kCpuPaintingVariable);
  }
  void TearDown() override {
    fs::remove_all(dri_);
    if (saved_) ::setenv(kCpuPaintingVariable, saved_->c_str(), 1);
    else ::unsetenv(kCpuPaintingVariable);
  }
  void add(const std::string& name) { std::ofstream(dri_ / name).put('\0'); }
  static std::optional<std::string> chosen() {
    const char* value = std::getenv(kCpuPaintingVariable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  fs::path dri_;
  std::optional<std::string> saved_;
};

TEST_F(PaintingMode, a_render_node_is_a_gpu_driver) {
  EXPECT_FALSE(hasRenderNode(dri_));
  add("card0");
  EXPECT_FALSE(hasRenderNode(dri_)) << "a display controller alone draws nothing";
  add("renderD128");
  EXPECT_TRUE(hasRenderNode(dri_));
  EXPECT_FALSE(hasRenderNode(dri_ / "missing"));
}

TEST_F(PaintingMode, without_a_render_node_the_processor_paints) {
  add("card0");
  EXPECT_TRUE(choosePaintingMode(dri_));
  EXPECT_EQ(chosen(), "1");
}

TEST_F(PaintingMode, with_a_render_node_the_engine_keeps_its_own_choice) {
  add("renderD128");
  EXPECT_FALSE(choosePaintingMode(dri_));
  EXPECT_EQ(chosen(), std::nullopt);
}

TEST_F(PaintingMode, a_choice_in_the_environment_stands) {
  ::setenv(kCpuPaintingVariable, "0", 1);
  EXPECT_FALSE(choosePaintingMode(dri_));
  EXPECT_EQ(chosen(), "0");
  add("renderD128");
  ::setenv(kCpuPaintingVariable, "1", 1);
  EXPECT_TRUE(choosePaintingMode(dri_));
  EXPECT_EQ(chosen(), "1");
}

}  // namespace
}  // namespace vl::platform::linux_gtk
