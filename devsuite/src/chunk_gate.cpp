/*
 * Blocks pass on the configured chunk until release grants a permit or the time limit runs out;
 * permits add up.
 */
#include "chunk_gate.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vl::devsuite {

namespace {

// Takes the whole text or nothing: "12" gives 12, while "", "12a", "-1" and an overflowing number
// give nullopt.
std::optional<std::int64_t> wholeNumber(std::string_view s) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

void ChunkGate::pass(std::string_view indexText) {
  // Without the first test, unreadable text would equal an unset index.
  if (!heldIndex_ || wholeNumber(indexText) != heldIndex_) return;
  std::unique_lock lock(mutex_);
  if (released_.wait_for(lock, kLongestHold, [this] { return permits_ > 0; })) permits_ -= 1;
}

void ChunkGate::release() {
  {
    std::lock_guard lock(mutex_);
    permits_ += 1;
  }
  released_.notify_one();
}

std::optional<std::int64_t> configuredHeldChunk() {
  const char* text = std::getenv("VL_DEVSUITE_HOLD_CHUNK");
  if (!text) return std::nullopt;
  return wholeNumber(text);
}

}  // namespace vl::devsuite
