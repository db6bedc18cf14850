// Canary paths: every request to one is recorded with its address, and the record can be read back.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "suite_fixture.h"

namespace vl::devsuite {
namespace {

class CanaryHttpTest : public testing::SuiteFixture {
 protected:
  void SetUp() override { startSuite(false); }
  nlohmann::json hits() {
    auto res = client(kSiteAddress).Get("/__canary-hits");
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    return nlohmann::json::parse(res->body);
  }
  // The record is written after the answer is sent, so a test waits until it holds `count` hits.
  nlohmann::json hitsOnceThereAre(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto recorded = hits();
    while (recorded.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
      recorded = hits();
    }
    return recorded;
  }
};

TEST_F(CanaryHttpTest, StartsEmpty) { EXPECT_EQ(hits(), nlohmann::json::array()); }

TEST_F(CanaryHttpTest, RecordsEveryAddressAndMethodWhateverTheAnswer) {
  struct Case {
    const char* address;
    const char* method;
    const char* path;
  } cases[] = {
      {kSiteAddress, "GET", "/__canary/word-style"},
      {kAuthAddress, "POST", "/__canary/beacon"},
      {kPartnerAddress, "GET", "/__canary/font.woff2"},
      {kStoreAddress, "GET", "/__canary/a/b"},
  };
  for (const auto& k : cases) {
    auto c = client(k.address);
    auto res = std::string(k.method) == "POST" ? c.Post(k.path, "x", "text/plain") : c.Get(k.path);
    // What each address answers (the partner app serves its page at any path, the auth service refuses
    // a request without its key) does not matter: the request is recorded all the same.
    ASSERT_TRUE(res) << k.path;
  }
  auto recorded = hitsOnceThereAre(std::size(cases));
  ASSERT_EQ(recorded.size(), std::size(cases));
  // Each hit is recorded once its answer has gone out, and the four servers answer on threads of their
  // own, so the record's order is not the order of the requests.
  std::multiset<std::string> expected;
  for (const auto& k : cases) expected.insert(std::string(k.address) + " " + k.method + " " + k.path);
  std::multiset<std::string> seen;
  for (const auto& hit : recorded) {
    seen.insert(hit["address"].get<std::string>() + " " + hit["method"].get<std::string>() + " " +
                hit["path"].get<std::string>());
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(CanaryHttpTest, OtherPathsAreNotRecorded) {
  auto c = client(kSiteAddress);
  ASSERT_TRUE(c.Get("/__canary"));
  ASSERT_TRUE(c.Get("/desktop/__canary/x"));
  ASSERT_TRUE(c.Get("/favicon.svg"));
  // A canary request made last is recorded alone, so the paths before it were not.
  ASSERT_TRUE(c.Get("/__canary/last"));
  auto recorded = hitsOnceThereAre(1);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["path"], "/__canary/last");
}

}  // namespace
}  // namespace vl::devsuite
