#include "linux/web_extension/heap_policy.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace vl::bridge {
namespace {

// These tests are about what glibc's malloc and free do with large blocks, so they call them by hand.
// NOLINTBEGIN(cppcoreguidelines-no-malloc)

// Keeps the compiler from dropping an allocation that is written and freed unread: a global that the
// compiler must assume someone reads.
void* volatile keep = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void* touched(std::size_t bytes) {
  void* block = std::malloc(bytes);
  if (block) std::memset(block, 1, bytes);
  keep = block;
  return block;
}

// Whether a block of `bytes` is served by a mapping of its own, which free hands back to the system.
bool getsOwnMapping(std::size_t bytes) {
  const auto before = mallinfo2();
  void* block = touched(bytes);
  const auto during = mallinfo2();
  const bool own =
      block != nullptr && during.hblks == before.hblks + 1 && during.hblkhd >= before.hblkhd + bytes;
  std::free(block);
  const auto after = mallinfo2();
  return own && after.hblks == before.hblks && after.hblkhd == before.hblkhd;
}

bool sanitizedHeap() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Each case runs in a child process: the setting is process-wide and must not reach the other tests.

TEST(HeapPolicy, WithoutItAFreedLargeBlockMakesLaterOnesComeFromTheArena) {
  if (sanitizedHeap()) GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
  EXPECT_EXIT(
      {
        std::free(touched(4 << 20));
        std::exit(getsOwnMapping(1 << 20) ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(HeapPolicy, LargeBlocksKeepTheirOwnMappingAfterLargerOnesWereFreed) {
  if (sanitizedHeap()) GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
  EXPECT_EXIT(
      {
        if (!returnLargeBlocksOnFree()) std::exit(2);
        for (std::size_t bytes : {std::size_t{32} << 20, std::size_t{4} << 20, std::size_t{1} << 20})
          std::free(touched(bytes));
        if (!getsOwnMapping(1 << 20)) std::exit(3);
        if (!getsOwnMapping(kLargeBlockBytes)) std::exit(4);
        // Small blocks still come from the arenas, where reuse is cheap.
        if (getsOwnMapping(kLargeBlockBytes / 2)) std::exit(5);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// NOLINTEND(cppcoreguidelines-no-malloc)

}  // namespace
}  // namespace vl::bridge
