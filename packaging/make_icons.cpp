// Renders the application icon into a hicolor theme folder at the given sizes:
//   vl-make-icons <theme folder> <size>...   writes <theme folder>/<n>x<n>/apps/com.velmora.desktop.png
// The pixels come from the same drawing as the window icon, so the menu and the window match.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "default_icon.h"

namespace {

constexpr const char* kIconName = "com.velmora.desktop";

bool writeIcon(const std::filesystem::path& theme, int size) {
  auto pixels = vl::renderIconRgba(size);
  const auto folder = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "vl-make-icons: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size,
                                               size * 4, nullptr, nullptr);
  const auto file = folder / (std::string(kIconName) + ".png");
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::fprintf(stderr, "vl-make-icons: cannot write %s: %s\n", file.c_str(), error->message);
    g_error_free(error);
  }
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vl-make-icons <theme folder> <size>...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0 || size > 1024) {
      std::fprintf(stderr, "vl-make-icons: not a size: %s\n", argv[i]);
      return 2;
    }
    if (!writeIcon(argv[1], size)) return 1;
  }
  return 0;
}
