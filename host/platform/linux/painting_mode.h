#pragma once

// Where the web engine paints the page and puts its layers together. WebKit paints a page's layers with
// the GPU by default and composites them with OpenGL: each changed region becomes an OpenGL texture
// drawn on the web process's main thread, and the textures of pictures and canvases drawn into the
// page are kept in the renderer's cache for reuse. On a machine without a GPU driver Mesa draws OpenGL
// in software (llvmpipe), so those textures are the web process's own C heap:
// - painting: measured over a day of opening and closing viewers on the desktop (200 rounds of the soak
//   benchmark), the web process painting with the GPU held about 230 MiB more than painting on the
//   processor from the fifth round on and about 240 MiB more after the last (some 990 MiB against 750);
// - compositing: with the layers painted on the processor but still composited with OpenGL, Mesa's
//   software renderer kept about 1.2 MiB more of the C heap with every round of the soak and never gave
//   it back (14 MiB after the fifth round, 383 MiB after the 320th); composited on the processor, the
//   C heap stayed at about 8 MiB over 80 rounds.
// Without a GPU to draw with, the host asks for both on the processor.
//
// A machine has a GPU driver when the kernel offers a DRM render node (/dev/dri/renderD<n>), the
// device through which Mesa's hardware drivers draw, or the device of NVIDIA's own driver
// (/dev/nvidia<n>), which draws without a render node when its DRM module is not loaded. Without
// either, OpenGL can only be drawn in software.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vl::platform::linux_gtk {

// WebKit's switches for painting on the processor and for compositing there; the web processes read
// them from the environment they inherit from the host, the host itself before its first web view.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
inline constexpr const char* kNoCompositingVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";

// True when `directory` holds an entry named `prefix` followed by at least one digit.
inline bool hasNumberedEntry(const std::filesystem::path& directory, std::string_view prefix) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.starts_with(prefix) &&
        std::isdigit(static_cast<unsigned char>(name[prefix.size()]))) {
      return true;
    }
  }
  return false;
}

// True when the device folder `devDirectory` (normally /dev) offers a GPU driver to draw with.
inline bool hasGpuDriver(const std::filesystem::path& devDirectory) {
  return hasNumberedEntry(devDirectory / "dri", "renderD") || hasNumberedEntry(devDirectory, "nvidia");
}

// Whether the processor paints the page's layers and whether OpenGL composites them.
struct PaintingMode {
  bool processorPainting = false;
  bool glCompositing = true;
};

// Sets the switch `variable` to "1" when `wanted`, unless the environment has already chosen (a user
// or a test setting it either way keeps it). Returns whether the switch is on.
inline bool chooseSwitch(const char* variable, bool wanted) {
  if (const char* chosen = std::getenv(variable)) return std::string(chosen) == "1";
  return wanted && ::setenv(variable, "1", 0) == 0;
}

// Asks for painting and compositing on the processor when the machine has no GPU driver; a choice
// already in the environment stands, each switch on its own. Call it before the first web view exists.
inline PaintingMode choosePaintingMode(const std::filesystem::path& devDirectory = "/dev") {
  const bool software = !hasGpuDriver(devDirectory);
  return {.processorPainting = chooseSwitch(kCpuPaintingVariable, software),
          .glCompositing = !chooseSwitch(kNoCompositingVariable, software)};
}

}  // namespace vl::platform::linux_gtk
