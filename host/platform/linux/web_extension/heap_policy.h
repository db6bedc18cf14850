#pragma once

// How the web process's C heap hands large blocks back. WebKit's own objects live in its own
// allocator, but the libraries it draws through allocate with glibc's malloc. Where OpenGL is drawn in
// software (Mesa's llvmpipe: machines without a GPU driver, virtual machines, remote sessions), nearly
// every block of 128 KiB and more is one of the renderer's textures or scratch space of LLVM compiling
// its shaders, allocated and freed again as the page is drawn. glibc serves such blocks with
// a mapping of their own, which free returns to the system, only until the first one is freed: from
// then on it raises that limit to the largest block freed (up to 32 MiB) and carves later ones out of the
// arenas its threads allocate from, where freed pages stay resident and fragment. On the signed-in desktop
// that kept about 30 MiB of freed buffers in the web process for as long as it runs. A fixed limit keeps
// large blocks in their own mappings; smaller blocks are served as before.

#include <malloc.h>

namespace vl::bridge {

// glibc's own starting value; fixing it turns off the raising described above.
inline constexpr int kLargeBlockBytes = 128 * 1024;

// Process-wide, so it is called once, from the extension's initialisation. Returns whether glibc
// took the setting (an allocator that replaces malloc, such as a sanitizer's, may refuse it).
inline bool returnLargeBlocksOnFree() { return mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes) == 1; }

}  // namespace vl::bridge
