// The test switch that holds one step's answer (a chunk or the commit) of every upload until a test
// releases it.
#include "chunk_gate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <string>

namespace vl::devsuite {
namespace {

TEST(ChunkGate, lets_every_chunk_through_when_off_or_not_the_held_one) {
  ChunkGate off(std::nullopt);
  EXPECT_FALSE(off.enabled());
  ChunkGate gate("1");
  EXPECT_TRUE(gate.enabled());
  for (const char* index : {"0", "2", "10", "x", "", "commit"}) {
    off.pass(index);
    gate.pass(index);  // returns at once, or the test would hang
  }
  off.pass("1");
}

TEST(ChunkGate, holds_the_step_until_released) {
  for (const char* step : {"1", "commit"}) {
    ChunkGate gate(step);
    gate.pass(step == std::string("1") ? "commit" : "1");  // another step goes at once
    auto held = std::async(std::launch::async, [&] { gate.pass(step); });
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << step;
    gate.release();
    held.get();
  }
}

TEST(ChunkGate, each_release_before_the_chunk_arrives_lets_one_pass) {
  ChunkGate gate("0");
  gate.release();
  gate.release();
  gate.pass("0");
  gate.pass("00");  // the same index, written as the upload route also accepts it
  auto second = std::async(std::launch::async, [&] { gate.pass("0"); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  gate.release();
  second.get();
}

TEST(ChunkGate, reads_the_held_step_from_the_environment) {
  const struct {
    const char* value = nullptr;  // nullptr: unset
    std::optional<std::string> expected;
  } cases[] = {
      {nullptr, std::nullopt}, {"1", "1"},           {"0", "0"},
      {"012", "12"},           {"commit", "commit"}, {"Commit", std::nullopt},
      {"", std::nullopt},      {"-1", std::nullopt}, {"1x", std::nullopt},
      {"one", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.value)
      setenv("VL_DEVSUITE_HOLD_CHUNK", c.value, 1);
    else
      unsetenv("VL_DEVSUITE_HOLD_CHUNK");
    EXPECT_EQ(configuredHeldChunk(), c.expected) << (c.value ? c.value : "(unset)");
  }
  unsetenv("VL_DEVSUITE_HOLD_CHUNK");
}

}  // namespace
}  // namespace vl::devsuite
