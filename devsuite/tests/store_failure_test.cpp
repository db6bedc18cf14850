// A store that fails under a running devsuite: every service answers the same bare 500, says nothing of
// what failed, and keeps serving.
#include <gtest/gtest.h>

#include "drive_test_support.h"

namespace vl::devsuite::testing {
namespace {

using nlohmann::json;

const json kUnexpectedBody = {
    {"code", 500}, {"error_code", "unexpected_failure"}, {"msg", "Unexpected failure"}};

class StoreFailureTest : public DriveTest {
 protected:
  // Takes a table away under the running services, as a damaged store would.
  void dropTable(const char* table) {
    auto dropped = ctx().db.execScript(std::string("DROP TABLE ") + table);
    ASSERT_TRUE(dropped) << dropped.error().message;
  }
  static void expectUnexpectedFailure(const Answer& answer, const char* table) {
    EXPECT_EQ(answer.status, 500) << answer.raw;
    EXPECT_EQ(answer.body, kUnexpectedBody) << answer.raw;
    EXPECT_EQ(answer.raw.find(table), std::string::npos) << "the failure's details stay out of the answer";
  }
  Answer signIn(const std::string& email) {
    httplib::Client auth(kAuthAddress, port());
    auto r =
        auth.Post("/auth/v1/token?grant_type=password", {{"apikey", ctx().settings.anonKey}},
                  json{{"email", email}, {"password", "correct horse battery"}}.dump(), "application/json");
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.raw = r->body;
    a.body = json::parse(r->body, nullptr, false);
    return a;
  }
};

TEST_F(StoreFailureTest, the_drive_answers_a_failing_store_with_a_bare_500_and_the_auth_service_goes_on) {
  auto alice = user("alice@velmora.test");
  const auto folder = alice.folder("Kept");
  dropTable("drive_nodes");
  for (const auto& answer :
       {alice.list(), alice.list(folder), alice.mkdir("New"), alice.get("/api/drive/v1/recent"),
        alice.content(folder), alice.get("/api/drive/v1/quota")}) {
    expectUnexpectedFailure(answer, "drive_nodes");
  }
  // The refusals that come before the store is asked keep their own answers.
  EXPECT_EQ(DriveClient(port(), "forged").list().status, 401);
  EXPECT_EQ(alice.patch("/api/drive/v1/nodes/" + folder, json::object()).body["error"], "bad_request");
  EXPECT_EQ(signIn("alice@velmora.test").status, 200);
}

TEST_F(StoreFailureTest, the_token_endpoint_answers_a_failing_store_without_an_oauth_error) {
  auto alice = user("alice@velmora.test");
  dropTable("auth_counters");
  expectUnexpectedFailure(signIn("alice@velmora.test"), "auth_counters");
  // A token issued before still serves the drive, which needs no counters.
  EXPECT_EQ(alice.list().status, 200);
}

TEST_F(StoreFailureTest, a_canary_hit_the_store_cannot_take_is_lost_and_the_server_goes_on) {
  auto alice = user("alice@velmora.test");
  dropTable("canary_hits");
  httplib::Client site(kSiteAddress, port());
  // The hit is recorded after the answer, from the server's logger, where nothing may be thrown.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(site.Get("/__canary/lost"));
  auto hits = site.Get("/__canary-hits");
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->status, 500);
  EXPECT_EQ(json::parse(hits->body, nullptr, false), kUnexpectedBody);
  EXPECT_EQ(alice.list().status, 200);
}

}  // namespace
}  // namespace vl::devsuite::testing
