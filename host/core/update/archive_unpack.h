#pragma once

// Unpacks a gzip-compressed tar archive held in memory into a folder, refusing anything that could
// write outside that folder. The code is in the library vl_update_io, which the host program does not
// link: the host unpacks through its update helper (update_helper.h) with the same function.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "result.h"

namespace vl::update {

struct UnpackLimits {
  std::uint64_t maxTotalBytes = 1ull << 30;  // the sum of all file sizes
  std::uint64_t maxEntries = 100000;
};

// Only regular files and directories are accepted; an entry with an absolute path or a ".."
// component, a link of either kind, a device, a FIFO or a socket fails the whole unpack. `into` must
// exist and be empty; on failure it may hold part of the archive, and the caller removes it.
Result<void> unpackTarGz(std::string_view data, const std::filesystem::path& into, UnpackLimits limits = {});

// How the updater unpacks: unpackTarGz itself, or the same work done by the update helper program.
using UnpackFunction = std::function<Result<void>(std::string_view archive, const std::filesystem::path& into,
                                                  const UnpackLimits& limits)>;

}  // namespace vl::update
