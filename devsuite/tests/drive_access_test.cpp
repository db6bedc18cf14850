// Who may reach what: tokens from the auth service, one user's nodes invisible to another, and hostile
// ids and names that never reach outside the data directory.
#include <filesystem>
#include <regex>
#include <set>

#include "drive_test_support.h"

namespace vl::devsuite::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Sends the same set of requests with an empty, a malformed and a tampered token. The set mixes
// reads and writes, so a request that slipped through could also be noticed in Alice's listing
// afterwards.
TEST_F(DriveTest, every_operation_needs_a_valid_current_token) {
  auto alice = user("alice@velmora.test");
  const auto file = alice.file("a.txt", "a");
  std::string forged = alice.token();
  // A JWT ends with its signature, so this damages the signature and leaves the claims intact. The
  // very last character is avoided because in unpadded base64url it can carry unused bits, and
  // changing those might decode to the same bytes. The conditional makes sure the character really
  // changes, even when it was already 'A'.
  forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';

  for (const std::string& token : {std::string(), std::string("not-a-jwt"), forged}) {
    DriveClient other(port(), token);
    // The braces evaluate their entries from left to right, so the requests have all been sent, in
    // this order, before the first answer is checked.
    const Answer answers[] = {
        other.list(),
        other.get("/api/drive/v1/recent"),
        other.get("/api/drive/v1/search?q=a"),
        other.get("/api/drive/v1/quota"),
        other.mkdir("x"),
        other.patch("/api/drive/v1/nodes/" + file, {{"name", "b.txt"}}),
        other.post("/api/drive/v1/nodes/" + file + "/trash"),
        other.content(file),
        other.post("/api/drive/v1/uploads", {{"name", "u"}, {"size", 1}}),
        other.put(DriveClient::chunkPath("whatever", 0), "x"),
        other.post("/api/account/handoff"),
    };
    for (const auto& a : answers) {
      EXPECT_EQ(a.status, 401) << "token '" << token << "': " << a.raw;
      EXPECT_EQ(a.body.value("error", ""), "unauthorized") << a.raw;
      EXPECT_FALSE(a.body.value("userMessage", "").empty());
    }
  }
  // A rename, a trashing or a new folder "x" from the refused requests would show up here.
  EXPECT_EQ(names(alice.list()), std::vector<std::string>{"a.txt"});

  // An access token stops working when it expires.
  clock_.advance(3601);
  // The fixture's clock is moved rather than waited for; 3601 is one second past an hour.
  EXPECT_EQ(alice.list().status, 401);
}

// Bob knows the real ids of Alice's nodes and upload and tries each operation on them. Both drives
// are inspected afterwards, because a refusal that still had an effect would be just as wrong.
TEST_F(DriveTest, one_user_can_neither_see_nor_touch_another_users_nodes) {
  auto alice = user("alice@velmora.test");
  auto bob = user("bob@velmora.test");
  const auto folder = alice.folder("Private");
  const auto file = alice.file("secret.txt", "top secret", folder);
  const auto trashed = alice.file("old.txt", "old");
  // Trashed up front so that the restore attempt below aims at a node that really could be
  // restored by its owner.
  alice.post("/api/drive/v1/nodes/" + trashed + "/trash");
  // Opened but left without chunks, so Bob has a live upload to aim at and Alice can finish it at
  // the end.
  auto aliceUpload = alice.post("/api/drive/v1/uploads", {{"name", "half.txt"}, {"size", 4}});
  const auto uploadId = aliceUpload.body["id"].get<std::string>();
  const auto bobFolder = bob.folder("Bob's");
  const auto bobFile = bob.file("mine.txt", "mine");

  // Each is refused with the code a missing node, folder or upload gets.
  const struct {
    const char* what = nullptr;
    // Depends on what the request fails to find: the node acted on, the folder it should go into,
    // or the upload.
    const char* code = nullptr;
    // Filled while the table is being initialised, so the attempts run in list order and all of
    // them are over before the loop starts.
    Answer answer;
  } attempts[] = {
      {"list Alice's folder", "folder_not_found", bob.list(folder)},
      {"read Alice's file", "not_found", bob.content(file)},
      {"read it inline", "not_found", bob.get("/api/drive/v1/nodes/" + file + "/content?inline=1")},
      {"rename Alice's file", "not_found",
       bob.patch("/api/drive/v1/nodes/" + file, {{"name", "mine now.txt"}})},
      {"move Alice's file to his top level", "not_found",
       bob.patch("/api/drive/v1/nodes/" + file, {{"parentId", nullptr}})},
      {"move Alice's file into his folder", "not_found",
       bob.patch("/api/drive/v1/nodes/" + file, {{"parentId", bobFolder}})},
      {"move his file into Alice's folder", "folder_not_found",
       bob.patch("/api/drive/v1/nodes/" + bobFile, {{"parentId", folder}})},
      {"create a folder in Alice's folder", "folder_not_found", bob.mkdir("intruder", folder)},
      {"trash Alice's folder", "not_found", bob.post("/api/drive/v1/nodes/" + folder + "/trash")},
      {"restore Alice's trashed file", "not_found", bob.post("/api/drive/v1/nodes/" + trashed + "/restore")},
      {"star Alice's file", "not_found",
       bob.post("/api/drive/v1/nodes/" + file + "/star", {{"starred", true}})},
      {"upload into Alice's folder", "folder_not_found",
       bob.post("/api/drive/v1/uploads", {{"parentId", folder}, {"name", "x"}, {"size", 1}})},
      {"send a chunk of Alice's upload", "upload_not_found",
       bob.put(DriveClient::chunkPath(uploadId, 0), "evil")},
      {"commit Alice's upload", "upload_not_found",
       bob.post("/api/drive/v1/uploads/" + uploadId + "/commit", {{"sha256", nullptr}})},
  };
  for (const auto& a : attempts) {
    // 404 rather than 403, so the answer does not tell Bob that the id exists.
    EXPECT_EQ(a.answer.status, 404) << a.what << ": " << a.answer.raw;
    EXPECT_EQ(a.answer.body.value("error", ""), a.code) << a.what;
    EXPECT_FALSE(a.answer.body.value("userMessage", "").empty()) << a.what;
  }

  // The "intruder" folder, or a file of Alice's moved to his top level, would appear in this list.
  EXPECT_EQ(names(bob.list()), (std::vector<std::string>{"Bob's", "mine.txt"}));
  EXPECT_EQ(names(bob.get("/api/drive/v1/search?q=secret")), std::vector<std::string>{});
  EXPECT_EQ(names(bob.get("/api/drive/v1/trash")), std::vector<std::string>{});
  EXPECT_EQ(names(bob.get("/api/drive/v1/recent")), std::vector<std::string>{"mine.txt"});
  // "mine" is four bytes. Alice's files add nothing to Bob's usage, and neither does his own
  // folder.
  EXPECT_EQ(bob.get("/api/drive/v1/quota").body["used"], 4);

  // Alice's drive is exactly as she left it, and her upload still works.
  EXPECT_EQ(names(alice.list()), std::vector<std::string>{"Private"});
  auto inside = alice.list(folder);
  ASSERT_EQ(inside.body["items"].size(), 1u);
  EXPECT_EQ(inside.body["items"][0]["name"], "secret.txt");
  // Bob's star request would have set this flag.
  EXPECT_FALSE(inside.body["items"][0]["starred"].get<bool>());
  EXPECT_EQ(alice.content(file).raw, "top secret");
  EXPECT_EQ(names(alice.get("/api/drive/v1/trash")), std::vector<std::string>{"old.txt"});
  // Bob's "evil" and Alice's "half" are both four bytes long, so a size check could not tell them
  // apart. The SHA-256 sent with the commit can.
  EXPECT_EQ(alice.put(DriveClient::chunkPath(uploadId, 0), "half").status, 200);
  EXPECT_EQ(
      alice.post("/api/drive/v1/uploads/" + uploadId + "/commit", {{"sha256", sha256Hex("half")}}).status,
      200);
}

// The requests are written to the socket by hand, so the escapes in the ids reach the server
// exactly as spelled here instead of being normalised by a client library.
TEST_F(DriveTest, hostile_ids_in_paths_answer_not_found) {
  auto alice = user("alice@velmora.test");
  alice.file("a.txt", "a");
  const std::string auth = "Authorization: Bearer " + alice.token() + "\r\n";
  // Covers plain, once-encoded and twice-encoded dots, encoded slashes and backslashes, and an
  // encoded NUL. "%252e%252e" decodes to "%2e%2e", and would turn into ".." only if something
  // decoded it a second time.
  const char* ids[] = {"..",
                       "..%2f..%2fdevsuite.sqlite3",
                       "%2e%2e",
                       "%2e%2e%2f%2e%2e%2fetc%2fpasswd",
                       "a%00b",
                       "a%2Fb",
                       "..%5c..%5cblobs",
                       "%252e%252e"};
  for (const char* id : ids) {
    // Each id is tried both as a path segment, where a decoded slash could change the routing, and
    // as a query value.
    for (const std::string& path : {std::string("/api/drive/v1/nodes/") + id + "/content",
                                    std::string("/api/drive/v1/list?parent=") + id}) {
      auto answer =
          rawRequest(kSiteAddress, port(),
                     "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "Connection: close\r\n\r\n");
      EXPECT_EQ(statusOf(answer), 404) << path << "\n" << answer;
      // The field shows that the API's own JSON error answered, not a bare 404 from the HTTP
      // server.
      EXPECT_NE(answer.find("userMessage"), std::string::npos) << path;
      // SQLite database files begin with this text, so finding it would mean the database itself
      // had been served.
      EXPECT_EQ(answer.find("SQLite format"), std::string::npos) << path;
    }
  }
  EXPECT_EQ(alice.put("/api/drive/v1/uploads/..%2f..%2fx/chunks/0", "x").status, 404);
}

TEST_F(DriveTest, hostile_names_stay_names_and_contents_stay_inside_the_data_directory) {
  auto alice = user("alice@velmora.test");
  // This is the parent of the data directory, so a file that climbed one level out would land
  // here.
  const fs::path outside = data_.path();
  std::set<fs::path> before;
  for (const auto& e : fs::directory_iterator(outside)) before.insert(e.path());

  // These hold no real slash and are not exactly "." or "..", so they are accepted and kept as
  // plain names. The percent signs are part of the name and are not decoded.
  for (const char* name : {"%2e%2e", "..%2fescape.txt", "..\\..\\escape.txt", "...", "~root"}) {
    auto a = alice.upload(name, "payload");
    ASSERT_EQ(a.status, 200) << name << ": " << a.raw;
    EXPECT_EQ(alice.content(a.body["node"]["id"]).raw, "payload");
  }
  // Refused names: two with a real slash, one that becomes ".." once trimmed, and one with a NUL.
  // The explicit length 3 is needed because a string built from the bare literal would stop at the
  // NUL.
  for (const std::string& name :
       {std::string("../escape.txt"), std::string("a/../../b"), std::string(".. "), std::string("x\0y", 3)}) {
    EXPECT_EQ(alice.upload(name, "payload").status, 400);
  }

  std::set<fs::path> after;
  for (const auto& e : fs::directory_iterator(outside)) after.insert(e.path());
  EXPECT_EQ(before, after);
  EXPECT_EQ(after, std::set<fs::path>{dataDir()});
  // Blobs are named by random storage keys only.
  const std::regex key("[0-9a-f]{32}");
  std::size_t blobs = 0;
  for (const auto& e : fs::recursive_directory_iterator(dataDir() / "blobs")) {
    // The recursive walk also visits directories, so a subfolder named after anything but a key
    // would fail as well.
    EXPECT_TRUE(std::regex_match(e.path().filename().string(), key)) << e.path();
    ++blobs;
  }
  // One blob for each of the five accepted uploads, although their contents are identical. The
  // refused uploads left nothing behind.
  EXPECT_EQ(blobs, 5u);
}

TEST_F(DriveTest, the_hand_off_gives_a_one_time_code_for_the_partner_page) {
  auto alice = user("alice@velmora.test");
  auto a = alice.post("/api/account/handoff");
  ASSERT_EQ(a.status, 200) << a.raw;
  const auto code = a.body.value("tokenHash", "");
  ASSERT_FALSE(code.empty());
  // The code travels in the URL fragment, which browsers do not send to the server with the page
  // request.
  EXPECT_EQ(a.body["url"], ctx().settings.partnerHandoffUrl + "#vl_handoff=" + code);
  // A second request gives a new code and leaves the first one redeemable, as the next step shows.
  EXPECT_NE(alice.post("/api/account/handoff").body["tokenHash"], code);

  // Redeeming needs no access token: the code alone identifies the user.
  DriveClient anonymous(port(), "");
  auto redeemed = anonymous.post("/api/account/handoff/redeem", {{"tokenHash", code}});
  ASSERT_EQ(redeemed.status, 200);
  EXPECT_EQ(redeemed.body["userId"], userId("alice@velmora.test"));
  EXPECT_EQ(anonymous.post("/api/account/handoff/redeem", {{"tokenHash", code}}).status, 401);
  // A number where a string belongs gets the same refusal as a used code, not a server error.
  EXPECT_EQ(anonymous.post("/api/account/handoff/redeem", {{"tokenHash", 5}}).status, 401);

  const auto late = alice.post("/api/account/handoff").body["tokenHash"].get<std::string>();
  // One second past five minutes. This code was never redeemed, so its age is the reason for the
  // refusal.
  clock_.advance(301);
  EXPECT_EQ(anonymous.post("/api/account/handoff/redeem", {{"tokenHash", late}}).status, 401);
}

TEST_F(DriveTest, the_api_answers_preflights_and_unknown_operations_in_json) {
  auto alice = user("alice@velmora.test");
  httplib::Client raw(kSiteAddress, port());
  auto preflight = raw.Options("/api/drive/v1/list", {{"Origin", ctx().settings.pageOrigin},
                                                      {"Access-Control-Request-Method", "GET"}});
  // The client's result is empty when no response arrived, so it has to be checked before it is
  // dereferenced.
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), ctx().settings.pageOrigin);
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
            std::string::npos);

  auto foreign = raw.Options("/api/drive/v1/list", {{"Origin", "http://evil.test"}});
  ASSERT_TRUE(foreign);
  // A missing header reads as an empty string. Without it a browser keeps the answer from a page
  // of that origin.
  EXPECT_EQ(foreign->get_header_value("Access-Control-Allow-Origin"), "");

  auto unknown = alice.get("/api/drive/v1/nodes");
  // Alice's token is valid, so these requests get past authentication and fail on the operation
  // itself.
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body.value("error", ""), "unknown_operation");
  EXPECT_EQ(alice.post("/api/drive/v1/nodes/abc/explode").status, 404);
}

}  // namespace
}  // namespace vl::devsuite::testing
