#pragma once

// Where the web engine paints the page. WebKit paints a page's layers with the GPU by default: each
// changed region becomes an OpenGL texture drawn on the web process's main thread, and the textures
// of pictures and canvases drawn into the page are kept in the renderer's cache for reuse. On a machine
// without a GPU driver Mesa draws OpenGL in software (llvmpipe), so those textures are the web
// process's own C heap: measured over a day of opening and closing viewers on the desktop (200 rounds
// of the soak benchmark), the web process painting with the GPU held about 230 MiB more than painting
// on the processor from the fifth round on and about 240 MiB more after the last (some 990 MiB against
// 750). Without a GPU to draw with, the host asks for WebKit's painting on the processor.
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

// WebKit's switch for painting on the processor; the web processes read it from the environment they
// inherit from the host.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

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

// Asks for painting on the processor when the machine has no GPU driver, unless the environment has
// already chosen (a user or a test setting the variable either way keeps it). Call it before the first
// web process starts. Returns whether painting on the processor is asked for.
inline bool choosePaintingMode(const std::filesystem::path& devDirectory = "/dev") {
  if (const char* chosen = std::getenv(kCpuPaintingVariable)) return std::string(chosen) == "1";
  if (hasGpuDriver(devDirectory)) return false;
  return ::setenv(kCpuPaintingVariable, "1", 0) == 0;
}

}  // namespace vl::platform::linux_gtk
