/*
 * Parks a matching upload step on a condition variable until a permit arrives or the time limit
 * passes. Permits are counted, so a release made before the answer arrives is kept.
 */
#include "chunk_gate.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vl::devsuite {

namespace {

std::optional<std::int64_t> wholeNumber(std::string_view s) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
  return value;
}

// The step a text names: a chunk index in its shortest decimal form, or the commit.
std::optional<std::string> stepOf(std::string_view text) {
  if (text == ChunkGate::kCommit) return std::string(text);
  auto index = wholeNumber(text);
  // Rewriting the number gives one spelling to compare: "007" becomes "7".
  return index ? std::optional<std::string>(std::to_string(*index)) : std::nullopt;
}

}  // namespace

void ChunkGate::pass(std::string_view step) {
  if (!heldStep_ || stepOf(step) != heldStep_) return;
  std::unique_lock lock(mutex_);
  // A wait that times out takes no permit, so the count stays at zero or above.
  if (released_.wait_for(lock, kLongestHold, [this] { return permits_ > 0; })) permits_ -= 1;
}

void ChunkGate::release() {
  {
    std::lock_guard lock(mutex_);
    permits_ += 1;
  }
  released_.notify_one();
}

std::optional<std::string> configuredHeldChunk() {
  const char* text = std::getenv("VL_DEVSUITE_HOLD_CHUNK");
  if (!text) return std::nullopt;
  return stepOf(text);
}

}  // namespace vl::devsuite
