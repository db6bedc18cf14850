#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vl::devsuite {

// A test switch that holds back the answer to one step of every upload, so that a test can look at the
// page while an upload is under way and then let it finish. Off unless VL_DEVSUITE_HOLD_CHUNK names a
// chunk index, or "commit" for the commit; each release lets one held answer (or the next one to
// arrive) go.
class ChunkGate {
 public:
  // A held answer goes anyway after this long, so a test that forgets to release cannot hang devsuite.
  static constexpr std::chrono::seconds kLongestHold{60};

  // The step name of a commit.
  static constexpr std::string_view kCommit = "commit";

  explicit ChunkGate(std::optional<std::string> heldStep) : heldStep_(std::move(heldStep)) {}

  bool enabled() const { return heldStep_.has_value(); }

  // Blocks while `step` (a chunk's decimal index as the request's path gives it, or kCommit) waits for
  // a release; returns at once for every other step.
  void pass(std::string_view step);

  void release();

 private:
  std::optional<std::string> heldStep_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::int64_t permits_ = 0;
};

// The step from VL_DEVSUITE_HOLD_CHUNK: a chunk index (a whole number >= 0, written without leading
// zeros) or "commit"; nullopt when it is unset or anything else.
std::optional<std::string> configuredHeldChunk();

}  // namespace vl::devsuite
