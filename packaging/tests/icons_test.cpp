// The theme icons the build renders are the window icon's drawing, at the size their folder names.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "default_icon.h"

namespace {

// The tests read PNG files that must already have been rendered into this folder, unpack them to
// plain RGBA bytes with load, and compare them with the drawing that defaultIconRgba returns. One
// checks size and transparency, one demands equal bytes at the window icon's own size, and one
// scales a large icon down to compare the picture.
const std::filesystem::path kTheme = VL_ICON_THEME_DIR;

// rgba holds rows from the top without padding, 4 bytes a pixel. It stays empty if the file could
// not be read or has no alpha channel.
struct Loaded {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::vector<std::uint8_t> rgba;
};

// A file that cannot be read is recorded as a failure but does not end the test; the zero sizes
// and empty rgba returned then trip the caller's ASSERT before any pixel is indexed.
Loaded load(const std::filesystem::path& file) {
  Loaded loaded;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
  if (!pixbuf) {
    ADD_FAILURE() << file << ": " << (error ? error->message : "unreadable");
    if (error) g_error_free(error);
    return loaded;
  }
  loaded.width = gdk_pixbuf_get_width(pixbuf);
  loaded.height = gdk_pixbuf_get_height(pixbuf);
  loaded.alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const auto* data = gdk_pixbuf_read_pixels(pixbuf);
  // Rows in the pixbuf may be padded to the stride, so each is copied by its own width * 4 bytes.
  // Without alpha a pixel has 3 bytes and that count would be wrong, hence the condition.
  for (int y = 0; y < loaded.height && loaded.alpha; ++y)
    loaded.rgba.insert(loaded.rgba.end(), data + y * stride, data + y * stride + loaded.width * 4);
  g_object_unref(pixbuf);
  return loaded;
}

std::filesystem::path iconFile(int size) {
  return kTheme / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / "com.velmora.desktop.png";
}

TEST(ThemeIcons, every_usual_size_is_rendered_at_its_size_with_transparent_corners) {
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE(size);
    const auto icon = load(iconFile(size));
    // These must be ASSERTs: the pixel indexes below rely on the size and on rgba being filled.
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    ASSERT_TRUE(icon.alpha);
    EXPECT_EQ(icon.rgba[3], 0) << "the top left corner is outside the rounded square";
    // Byte offset of the middle pixel: for size 16 it is (8 * 16 + 8) * 4 = 544, with its alpha at
    // 547.
    const std::size_t centre = (static_cast<std::size_t>(size / 2) * size + size / 2) * 4;
    EXPECT_EQ(icon.rgba[centre + 3], 255);
  }
}

TEST(ThemeIcons, the_32_pixel_icon_is_the_window_icon) {
  const auto icon = load(iconFile(vl::kDefaultIconSize));
  const auto window = vl::defaultIconRgba();
  ASSERT_EQ(icon.rgba.size(), window.size());
  EXPECT_TRUE(std::equal(window.begin(), window.end(), icon.rgba.begin()));
}

TEST(ThemeIcons, larger_sizes_draw_the_same_picture) {
  // Scaled down to 32 pixels by averaging, the 256-pixel icon is the window icon give or take rounding.
  const auto large = load(iconFile(256));
  const auto window = vl::defaultIconRgba();
  ASSERT_EQ(large.rgba.size(), 256u * 256u * 4u);
  // Colours are compared premultiplied by their alpha, as a screen would blend them.
  auto premultiplied = [](const std::uint8_t* pixel, int c) {
    // A colour of 200 at alpha 128 counts as 200 * 128 / 255 = 100, and the colour of a fully
    // transparent pixel as 0, so hidden colour values cannot cause a difference.
    return c == 3 ? pixel[3] : pixel[c] * pixel[3] / 255;
  };
  int worst = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        // Each small pixel stands for an 8 by 8 block, as 256 / 32 = 8: x = 2, y = 1 covers
        // columns 16 to 23 and rows 8 to 15.
        for (int dy = 0; dy < 8; ++dy)
          for (int dx = 0; dx < 8; ++dx)
            sum += premultiplied(&large.rgba[((y * 8 + dy) * 256 + x * 8 + dx) * 4], c);
        // The block has 64 pixels. If half are opaque and half transparent, alpha averages 32 *
        // 255 / 64 = 127, rounded down.
        const int average = sum / 64;
        worst = std::max(worst, std::abs(average - premultiplied(&window[(y * 32 + x) * 4], c)));
      }
    }
  }
  // worst is the largest gap in any one channel of any pixel, on a scale of 0 to 255, so a single
  // bad pixel is enough to fail.
  EXPECT_LE(worst, 48) << "the large icon differs from the window icon by more than anti-aliasing";
}

}  // namespace
