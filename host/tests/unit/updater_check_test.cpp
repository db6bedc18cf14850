/*
 * Checks how the updater decides whether a newer release exists, with a table of canned answers in
 * place of the network. A test puts a manifest, a status or a failure under an address, builds an
 * updater for version 0.1.1 and calls check(). The outcome is an error, a success without a
 * release, or a success with one, and the tests keep these three apart. The transport also records
 * requests, which shows what was asked and, for refused addresses, that nothing was.
 */
#include <gtest/gtest.h>

#include "update/updater.h"
#include "update_test_support.h"

namespace vl::update {
namespace {

using namespace vl::updatetest;

constexpr const char* kEndpoint = "https://updates.test/desktop/updates/latest.json";

// Holds the key, the transport and the builders that the tests share.
class UpdaterCheck : public ::testing::Test {
 protected:
  // Declared before the key, which writes its files in this folder: members are built in this
  // order and destroyed in reverse.
  TempDir dir;
  MinisignKey key{dir.path() / "key"};
  // Shared with the updater, so a test can still change the answers and read the requests after
  // handing it over.
  std::shared_ptr<TableTransport> transport = std::make_shared<TableTransport>();

  // Builds the updater from settings JSON, then copies its options to set `allowLoopbackHttp` and
  // makes a second updater from them. The endpoint is pasted into the JSON unescaped, so it must
  // not contain quotes or backslashes.
  std::unique_ptr<Updater> updater(const std::string& endpoint = kEndpoint, bool allowLoopbackHttp = false) {
    const std::string settings = R"({"endpoints":[")" + endpoint + R"("],"pubkey":")" + key.pubkeySetting() +
                                 R"(","windows":{"installMode":"passive"}})";
    // The program path need not exist, as these tests stop at the check and install nothing.
    auto made =
        makeUpdater(settings, *parseSemVer("0.1.1"), "/nowhere/velmora-desktop", transport, unpackTarGz);
    // ASSERT macros need a void function, so a failure is thrown instead, and GoogleTest reports
    // it as a failed test.
    if (!made) throw std::runtime_error(made.error().message);
    auto options = (*made)->options();
    options.allowLoopbackHttp = allowLoopbackHttp;
    return std::make_unique<Updater>(options);
  }

  // `extra` goes between two members, so it must be empty or start with a comma, as in
  // `,"pub_date":"soon"`.
  static std::string manifest(const std::string& version, const std::string& extra = "") {
    return R"({"version":")" + version + R"(")" + extra +
           R"(,"platforms":{"linux-x86_64":{"url":"https://updates.test/a.tar.gz","signature":"c2ln"}}})";
  }
};

TEST_F(UpdaterCheck, NewerReleaseIsOfferedWithItsNotes) {
  transport->answer(kEndpoint, 200,
                    manifest("0.2.0", R"(,"notes":"Faster uploads.","pub_date":"2026-12-01T10:00:00Z")"));
  auto result = updater()->check();
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->version, "0.2.0");
  EXPECT_EQ((*result)->notes, "Faster uploads.");
  EXPECT_EQ((*result)->url, "https://updates.test/a.tar.gz");
  EXPECT_EQ((*result)->signature, "c2ln");
  ASSERT_EQ(transport->requests.size(), 1u);
  EXPECT_EQ(transport->requests[0].accept, "application/json");
}

// Only a version greater in semantic-version order counts as newer, pre-releases included.
TEST_F(UpdaterCheck, OnlyGreaterVersionsAreNewer) {
  // Against 0.1.1, the pre-release 0.1.1-rc.1 sorts lower and 0.1.1+build.7 ranks equal, because
  // build metadata does not count. 0.1.2-alpha is greater, since the patch number is compared
  // before the pre-release part.
  const std::pair<const char*, bool> cases[] = {
      {"0.1.1", false},         {"0.1.0", false},      {"0.0.9", false}, {"0.1.1-rc.1", false},
      {"0.1.1+build.7", false}, {"0.1.2-alpha", true}, {"0.1.2", true},  {"1.0.0", true},
  };
  for (auto [version, newer] : cases) {
    transport->answer(kEndpoint, 200, manifest(version));
    auto result = updater()->check();
    ASSERT_TRUE(result) << version << ": " << result.error().message;
    EXPECT_EQ(result->has_value(), newer) << version;
  }
}

TEST_F(UpdaterCheck, NoContentMeansNoUpdate) {
  // The body is empty, so the status alone must settle the result: a success holding no release,
  // not a parse error.
  transport->answer(kEndpoint, 204);
  auto result = updater()->check();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_FALSE(result->has_value());
}

TEST_F(UpdaterCheck, FailuresOfTheCheck) {
  struct Case {
    const char* name;
    std::function<void(TableTransport&)> serve;
  };
  // Some cases differ from a good answer in one point only: the 500 carries a valid, newer
  // manifest, so its status alone must make the check fail.
  const Case cases[] = {
      {"404", [](TableTransport& t) { t.answer(kEndpoint, 404, "not here"); }},
      {"500", [](TableTransport& t) { t.answer(kEndpoint, 500, manifest("0.2.0")); }},
      {"unreachable", [](TableTransport& t) { t.unreachable(kEndpoint); }},
      {"platforms without our key",
       [](TableTransport& t) {
         t.answer(
             kEndpoint, 200,
             R"({"version":"0.2.0","platforms":{"darwin-x86_64":{"url":"https://u.test/a","signature":"s"}}})");
       }},
      {"missing version",
       [](TableTransport& t) { t.answer(kEndpoint, 200, R"({"url":"https://u.test/a","signature":"s"})"); }},
      {"unparsable pub_date",
       [](TableTransport& t) { t.answer(kEndpoint, 200, manifest("0.2.0", R"(,"pub_date":"soon")")); }},
      {"not JSON", [](TableTransport& t) { t.answer(kEndpoint, 200, "<html>"); }},
      {"archive over plain HTTP",
       [](TableTransport& t) {
         // The manifest itself arrives over HTTPS; it is the archive address inside it that must
         // be refused.
         t.answer(kEndpoint, 200,
                  R"({"version":"0.2.0","url":"http://updates.test/a.tar.gz","signature":"s"})");
       }},
      {"manifest too large", [](TableTransport& t) { t.answer(kEndpoint, 200, std::string(2 << 20, ' ')); }},
  };
  for (const auto& c : cases) {
    // Drops the previous case's answer, so a case cannot pass or fail on a leftover.
    transport->answers.clear();
    c.serve(*transport);
    auto result = updater()->check();
    // False means an error here; "no update" would be a true result holding an empty optional.
    EXPECT_FALSE(result) << c.name;
  }
}

TEST_F(UpdaterCheck, PlaceholdersInTheEndpointAreFilledIn) {
  // The last placeholder has its braces percent-encoded and must be filled in like the plain ones.
  const std::string templated =
      "https://updates.test/{{target}}/{{arch}}/{{current_version}}/%7B%7Bbundle_type%7D%7D";
  // Only the filled-in address has an answer. If one placeholder stayed, the lookup would miss and
  // the check would fail with "Could not resolve host".
  transport->answer("https://updates.test/linux/x86_64/0.1.1/tar", 204);
  auto result = updater(templated)->check();
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(transport->requests.size(), 1u);
  EXPECT_EQ(transport->requests[0].url, "https://updates.test/linux/x86_64/0.1.1/tar");
}

// In the release profile a plain-HTTP endpoint is refused before any request, loopback or not.
TEST_F(UpdaterCheck, PlainHttpEndpointIsRefusedInTheReleaseProfile) {
  for (const char* endpoint :
       {"http://127.0.0.1:8787/desktop/updates/latest.json", "http://updates.test/latest.json"}) {
    transport->requests.clear();
    // A good, newer release waits at the address, so the failure must come from the updater's rule
    // and not from a missing answer.
    transport->answer(endpoint, 200, manifest("0.2.0"));
    auto result = updater(endpoint, /*allowLoopbackHttp=*/false)->check();
    EXPECT_FALSE(result) << endpoint;
    EXPECT_TRUE(transport->requests.empty()) << endpoint;
  }
}

TEST_F(UpdaterCheck, DevProfileReachesLoopbackOverPlainHttp) {
  const std::string endpoint = "http://127.0.0.1:8787/desktop/updates/latest.json";
  // The archive address is plain HTTP on loopback too, so the dev rule has to accept both it and
  // the endpoint.
  transport->answer(
      endpoint, 200,
      R"({"version":"0.2.0","url":"http://127.0.0.1:8787/desktop/updates/a.tar.gz","signature":"s"})");
  auto result = updater(endpoint, /*allowLoopbackHttp=*/true)->check();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(result->has_value());
}

TEST_F(UpdaterCheck, LaterEndpointIsTriedWhenTheFirstFails) {
  // Written out here because the fixture's builder takes a single endpoint.
  const std::string settings =
      R"({"endpoints":["https://a.test/latest.json","https://b.test/latest.json"],"pubkey":")" +
      key.pubkeySetting() + R"("})";
  auto made =
      makeUpdater(settings, *parseSemVer("0.1.1"), "/nowhere/velmora-desktop", transport, unpackTarGz);
  ASSERT_TRUE(made) << made.error().message;
  transport->unreachable("https://a.test/latest.json");
  transport->answer("https://b.test/latest.json", 200, manifest("0.3.0"));
  auto result = (*made)->check();
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->version, "0.3.0");
}

TEST(UpdaterSettings, UnusableSettingsAreRefused) {
  // Covers no JSON, a wrong top-level type, missing, empty or non-string endpoints and a missing
  // key. The last entry has both fields in the right shape, so there the key's value must be what
  // is refused.
  const char* cases[] = {
      "",
      "[]",
      R"({"pubkey":"x"})",
      R"({"endpoints":[],"pubkey":"x"})",
      R"({"endpoints":[1],"pubkey":"x"})",
      R"({"endpoints":["https://u.test/"]})",
      R"({"endpoints":["https://u.test/"],"pubkey":"bm90IGEga2V5"})",
  };
  for (const auto* settings : cases) EXPECT_FALSE(parseUpdaterSettings(settings)) << settings;
}

}  // namespace
}  // namespace vl::update
