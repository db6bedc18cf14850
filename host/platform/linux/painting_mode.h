#pragma once

// Where the web engine paints the page. WebKit paints a page's layers with the GPU by default: each
// changed region becomes an OpenGL texture drawn on the web process's main thread, and the textures
// of pictures and canvases drawn into the page are kept in the renderer's cache for reuse. On a machine
// without a GPU driver Mesa draws OpenGL in software (llvmpipe), so those textures are the web
// process's own C heap: measured over a day of opening and closing viewers on the desktop, the web
// process kept about 1.7 MiB more of them with every round (a PDF page is a texture of several
// megabytes), gave none of it back when WebKit released memory under pressure, and started 160 MiB
// larger than painting on the processor. Without a GPU to draw with, the host asks for WebKit's
// threaded painting on the processor, which gave everything back in the same measurement.
//
// A machine has a GPU driver when the kernel offers a DRM render node (/dev/dri/renderD<n>), the
// device through which Mesa's hardware drivers draw; without one, Mesa can only draw in software.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vl::platform::linux_gtk {

// WebKit's switch for painting on the processor; the web processes read it from the environment they
// inherit from the host.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// True when `driDirectory` holds a DRM render node.
inline bool hasRenderNode(const std::filesystem::path& driDirectory) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(driDirectory, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Asks for painting on the processor when the machine has no render node, unless the environment has
// already chosen (a user or a test setting the variable either way keeps it). Call it before the first
// web process starts. Returns whether painting on the processor is asked for.
inline bool choosePaintingMode(const std::filesystem::path& driDirectory = "/dev/dri") {
  if (const char* chosen = std::getenv(kCpuPaintingVariable)) return std::string(chosen) == "1";
  if (hasRenderNode(driDirectory)) return false;
  return ::setenv(kCpuPaintingVariable, "1", 0) == 0;
}

}  // namespace vl::platform::linux_gtk
