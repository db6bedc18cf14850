#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace vl::devsuite {

// A test switch that holds back the answer to one chunk of every upload, so that a test can look at the
// page while an upload is under way and then let it finish. Off unless VL_DEVSUITE_HOLD_CHUNK names a
// chunk index; each release lets one held answer (or the next one to arrive) go.
class ChunkGate {
 public:
  // A held answer goes anyway after this long, so a test that forgets to release cannot hang devsuite.
  static constexpr std::chrono::seconds kLongestHold{60};

  explicit ChunkGate(std::optional<std::int64_t> heldIndex) : heldIndex_(heldIndex) {}

  bool enabled() const { return heldIndex_.has_value(); }

  // Blocks while chunk `indexText` (the decimal index of the request's path) waits for a release;
  // returns at once for every other chunk.
  void pass(std::string_view indexText);

  void release();

 private:
  std::optional<std::int64_t> heldIndex_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::int64_t permits_ = 0;
};

// The chunk index from VL_DEVSUITE_HOLD_CHUNK, or nullopt when it is unset or not a whole number >= 0.
std::optional<std::int64_t> configuredHeldChunk();

}  // namespace vl::devsuite
