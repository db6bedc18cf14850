// Chunked uploads against a real devsuite: chunks in order and within size, digests checked at commit,
// conflict copies, and nothing left behind by a refused upload.
#include "drive_upload.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "drive_test_support.h"

namespace vl::devsuite::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Takes uploads from creation through numbered chunks to commit or discard, and checks the answers
// together with what remains on disk. start() opens an upload and gives its id; chunks grow a
// partial file under uploads, and a commit turns it into a blob and a node. filesIn() counts the
// entries of those directories, with 0 for a missing one. The usual fixture sets chunks of 16
// bytes, so 40 bytes travel as 16, 16 and 8. Restart tests copy the settings, stop the suite,
// start it again over the same data directory and sign in anew.
std::size_t filesIn(const fs::path& dir) {
  if (!fs::exists(dir)) return 0;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class UploadTest : public DriveTest {
 protected:
  // Creates an upload of `size` bytes and gives its id.
  static std::string start(DriveClient& c, std::int64_t size, const std::string& name = "file.bin") {
    auto a = c.post("/api/drive/v1/uploads", {{"parentId", nullptr},
                                              {"name", name},
                                              {"size", size},
                                              {"mime", "application/octet-stream"},
                                              {"device", "Velmora Desktop"},
                                              {"onConflict", "copy"}});
    EXPECT_EQ(a.status, 200) << a.raw;
    // Sizes in these tests are chosen for chunks of 16 bytes, the value DriveTest::SetUp puts in
    // the environment. A fixture with another chunk size cannot use start().
    EXPECT_EQ(a.body["chunkBytes"], 16);
    return a.body.value("id", "");
  }

  std::uintmax_t partSize() {
    // Directory order is unspecified, so the size is meaningful only while a single upload is
    // open. An empty directory also gives 0, and a missing one makes the iterator throw.
    const auto dir = dataDir() / "uploads";
    for (const auto& e : fs::directory_iterator(dir)) return fs::file_size(e.path());
    return 0;
  }

  // After a refused upload: no node, no partial file, no blob.
  void expectNothingLeft(DriveClient& c, std::size_t blobsBefore) {
    // The client's drive has to be empty apart from the refused upload. The two counts cover the
    // whole data directory, so partial files and blobs of other users count as well.
    EXPECT_EQ(c.list().body["items"], json::array());
    EXPECT_EQ(filesIn(dataDir() / "uploads"), 0u);
    EXPECT_EQ(filesIn(dataDir() / "blobs"), blobsBefore);
  }
};

TEST_F(UploadTest, chunks_round_trip_into_a_node_with_the_same_bytes) {
  auto alice = user("alice@velmora.test");
  const auto folder = alice.folder("Inbox");
  std::string bytes;
  // The values run past 255 and wrap: i = 37 gives 259, stored as 3. The content thus holds a NUL
  // and bytes above 127, which handling it as text could damage.
  for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<char>(i * 7));
  auto committed = alice.upload("data.bin", bytes, folder, "application/x-demo");
  ASSERT_EQ(committed.status, 200) << committed.raw;
  const auto& node = committed.body["node"];
  EXPECT_EQ(node["name"], "data.bin");
  EXPECT_EQ(node["size"], 40);
  EXPECT_EQ(node["mime"], "application/x-demo");
  EXPECT_EQ(node["kind"], "file");
  EXPECT_EQ(node["parentId"], folder);

  auto content = alice.content(node["id"]);
  EXPECT_EQ(content.status, 200);
  EXPECT_EQ(content.raw, bytes);
  EXPECT_EQ(content.header("Content-Type"), "application/x-demo");
  EXPECT_EQ(filesIn(dataDir() / "uploads"), 0u);
  EXPECT_EQ(filesIn(dataDir() / "blobs"), 1u);
}

TEST_F(UploadTest, an_empty_file_is_one_empty_chunk_and_a_commit_without_digest_is_accepted) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 0, "empty.txt");
  // An empty body is accepted because the declared size is 0. In a 40-byte upload the same body
  // gets empty_chunk. upload() sends this one chunk for an empty file too, through its do-while
  // loop.
  EXPECT_EQ(alice.put(DriveClient::chunkPath(id, 0), "").status, 200);
  EXPECT_EQ(alice.put(DriveClient::chunkPath(id, 1), "").status, 413);  // nothing follows the end
  auto committed = alice.post("/api/drive/v1/uploads/" + id + "/commit", {{"sha256", sha256Hex("")}});
  ASSERT_EQ(committed.status, 200) << committed.raw;
  EXPECT_EQ(committed.body["node"]["size"], 0);
  auto content = alice.content(committed.body["node"]["id"]);
  EXPECT_EQ(content.status, 200);
  EXPECT_EQ(content.raw, "");

  const auto plain = start(alice, 3, "plain.txt");
  alice.put(DriveClient::chunkPath(plain, 0), "abc");
  auto noDigest = alice.post("/api/drive/v1/uploads/" + plain + "/commit", {{"sha256", nullptr}});
  EXPECT_EQ(noDigest.status, 200) << noDigest.raw;
}

TEST_F(UploadTest, chunks_out_of_order_duplicated_or_too_large_are_refused_and_leave_the_part_as_it_was) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 40);
  // The rows build on one another and must stay in this order: partAfter goes 0, 16, 32, 40 as
  // chunks 0, 1 and 2 are accepted, and a refused row repeats the number before it. With 32 of 40
  // bytes held, 8 are left, so 9 bytes go beyond the declared size although they fit in a chunk.
  const struct {
    const char* what;
    std::size_t index;
    std::string bytes;
    int status;
    const char* code;
    std::uintmax_t partAfter;
  } steps[] = {
      {"chunk 1 before chunk 0", 1, std::string(16, 'b'), 409, "chunk_out_of_order", 0},
      {"a chunk above chunkBytes", 0, std::string(17, 'a'), 413, "chunk_too_large", 0},
      {"chunk 0", 0, std::string(16, 'a'), 200, "", 16},
      {"chunk 0 again", 0, std::string(16, 'a'), 409, "duplicate_chunk", 16},
      {"an empty chunk", 1, "", 400, "empty_chunk", 16},
      {"chunk 1", 1, std::string(16, 'b'), 200, "", 32},
      {"a last chunk beyond the declared size", 2, std::string(9, 'c'), 413, "beyond_declared_size", 32},
      {"a chunk number that is no number", 2, "c", 400, "bad_chunk_index", 32},
      {"chunk 2", 2, std::string(8, 'c'), 200, "", 40},
      {"chunk 3 after the end", 3, "d", 413, "beyond_declared_size", 40},
  };
  for (const auto& s : steps) {
    const auto path = std::string(s.what) == "a chunk number that is no number"
                          ? "/api/drive/v1/uploads/" + id + "/chunks/two"
                          : DriveClient::chunkPath(id, s.index);
    auto a = alice.put(path, s.bytes);
    EXPECT_EQ(a.status, s.status) << s.what << ": " << a.raw;
    if (s.status != 200) {
      EXPECT_EQ(a.body.value("error", ""), s.code) << s.what;
      EXPECT_FALSE(a.body.value("userMessage", "").empty()) << s.what;
    }
    EXPECT_EQ(partSize(), s.partAfter) << s.what;
  }
  // The digest covers the three accepted chunks only, so a byte from a refused one would make the
  // commit fail.
  auto committed =
      alice.post("/api/drive/v1/uploads/" + id + "/commit",
                 {{"sha256", sha256Hex(std::string(16, 'a') + std::string(16, 'b') + std::string(8, 'c'))}});
  EXPECT_EQ(committed.status, 200) << committed.raw;
}

// Sends a chunk whose body stops after `sent` of its declared bytes, closes the sending side and
// gives the status of the answer.
int sendCutChunk(int port, const std::string& path, const std::string& token, std::size_t declared,
                 const std::string& sent) {
  // The request goes over a raw socket, because an ordinary HTTP client sends as many bytes as it
  // declares.
  std::unique_ptr<int, FdCloser> fd(new int(socket(AF_INET, SOCK_STREAM, 0)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, kSiteAddress, &addr.sin_addr);
  if (connect(*fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
  // Content-Length carries the declared size while the body holds only what was sent: the caller
  // announces 16 bytes and delivers the 5 of only5.
  const std::string request =
      "PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
      "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(declared) +
      "\r\n\r\n" + sent;
  if (send(*fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return 0;
  // Closing the sending side alone tells the server that no more bytes will come, and leaves the
  // other direction open for its answer.
  shutdown(*fd, SHUT_WR);
  std::string answer;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = recv(*fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  return statusOf(answer);
}

TEST_F(UploadTest, a_chunk_cut_short_on_the_way_is_not_taken_for_a_whole_one) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 16);
  const int status = sendCutChunk(port(), DriveClient::chunkPath(id, 0), alice.token(), 16, "only5");
  // The client has gone, so it may never see an answer; what counts is that nothing was kept.
  EXPECT_TRUE(status == 0 || status == 400) << status;
  EXPECT_EQ(partSize(), 0u);
  // The same index is accepted now, so the cut chunk was not counted as received.
  EXPECT_EQ(alice.put(DriveClient::chunkPath(id, 0), std::string(16, 'w')).status, 200);
  EXPECT_EQ(
      alice.post("/api/drive/v1/uploads/" + id + "/commit", {{"sha256", sha256Hex(std::string(16, 'w'))}})
          .status,
      200);
}

TEST_F(UploadTest, a_wrong_digest_stores_nothing) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 5);
  alice.put(DriveClient::chunkPath(id, 0), "hello");
  // The content is complete at 5 bytes and the digest is well formed, so the difference in the
  // last letter is the only ground for refusal.
  auto refused = alice.post("/api/drive/v1/uploads/" + id + "/commit", {{"sha256", sha256Hex("hellO")}});
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body.value("error", ""), "digest_mismatch");
  EXPECT_FALSE(refused.body.value("userMessage", "").empty());
  expectNothingLeft(alice, 0);
  EXPECT_EQ(alice.get("/api/drive/v1/quota").body["used"], 0);
  // The upload is over: neither more chunks nor a second commit reach it.
  EXPECT_EQ(alice.put(DriveClient::chunkPath(id, 1), "x").status, 404);
  EXPECT_EQ(alice.post("/api/drive/v1/uploads/" + id + "/commit", {{"sha256", sha256Hex("hello")}}).status,
            404);
}

TEST_F(UploadTest, short_content_and_unknown_uploads_are_refused_without_a_trace) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 20);
  alice.put(DriveClient::chunkPath(id, 0), std::string(16, 'x'));
  // 16 of 20 bytes have arrived. With a null digest there is nothing to compare, so the refusal
  // can come only from the 4 missing bytes.
  auto shortCommit = alice.post("/api/drive/v1/uploads/" + id + "/commit", {{"sha256", nullptr}});
  EXPECT_EQ(shortCommit.status, 422);
  EXPECT_EQ(shortCommit.body.value("error", ""), "incomplete_upload");
  expectNothingLeft(alice, 0);

  for (const char* unknown : {"NoSuchUpload", "AAAAAAAAAAAAAAAAAAAAAA"}) {
    auto a = alice.post(std::string("/api/drive/v1/uploads/") + unknown + "/commit", {{"sha256", nullptr}});
    EXPECT_EQ(a.status, 404) << unknown;
    EXPECT_EQ(a.body.value("error", ""), "upload_not_found") << unknown;
    EXPECT_EQ(alice.put(DriveClient::chunkPath(unknown, 0), "abc").status, 404) << unknown;
  }
  expectNothingLeft(alice, 0);

  const auto malformed = start(alice, 1);
  alice.put(DriveClient::chunkPath(malformed, 0), "z");
  // The digests are too short, no string, and of the right length with a letter that is no hex
  // digit. They get 400, unlike the 422 for a well-formed digest that does not match, and the
  // upload stays open.
  for (const json& digest : {json("abc"), json(12), json(std::string(64, 'g'))}) {
    EXPECT_EQ(alice.post("/api/drive/v1/uploads/" + malformed + "/commit", {{"sha256", digest}}).status, 400)
        << digest;
  }
  // A malformed digest is a client error that does not end the upload.
  EXPECT_EQ(alice.post("/api/drive/v1/uploads/" + malformed + "/commit", {{"sha256", sha256Hex("z")}}).status,
            200);
}

TEST_F(UploadTest, uploads_are_checked_when_they_are_created) {
  auto alice = user("alice@velmora.test");
  const auto base = json{{"parentId", nullptr}, {"name", "x.txt"}, {"size", 3}, {"mime", "text/plain"}};
  // Each case changes or adds one key of a valid body, so the status follows from that key. A
  // parentId of the wrong type is 400, while a string that names no folder is 404. The mime is
  // later sent back as Content-Type, so one with a line break must not pass.
  const struct {
    const char* key;
    json value;
    int status;
  } cases[] = {
      {"size", -1, 400},
      {"size", "3", 400},
      {"size", 1.5, 400},
      {"name", "a/b", 400},
      {"name", nullptr, 400},
      {"mime", "text/html\r\nX-Evil: 1", 400},
      {"mime", 7, 400},
      {"onConflict", "replace", 400},
      {"parentId", "NoSuchFolder", 404},
      {"parentId", 5, 400},
      {"mime", nullptr, 200},
      {"onConflict", "fail", 200},
  };
  for (const auto& c : cases) {
    auto body = base;
    body[c.key] = c.value;
    auto a = alice.post("/api/drive/v1/uploads", body);
    EXPECT_EQ(a.status, c.status) << c.key << "=" << c.value.dump() << ": " << a.raw;
  }
  // 16 GiB exceeds the default limit of 15 GiB, so the declared size alone is refused before a
  // chunk is sent.
  EXPECT_EQ(
      alice.post("/api/drive/v1/uploads", {{"name", "big"}, {"size", 16LL * 1024 * 1024 * 1024}}).status,
      413);
}

TEST_F(UploadTest, name_conflicts_become_numbered_copies) {
  auto alice = user("alice@velmora.test");
  const auto folder = alice.folder("Reports");
  std::vector<std::string> got;
  got.reserve(7);
  for (int i = 0; i < 3; ++i) got.push_back(alice.upload("report.pdf", "pdf", folder).body["node"]["name"]);
  got.push_back(alice.upload("README", "r", folder).body["node"]["name"]);
  got.push_back(alice.upload("README", "r", folder).body["node"]["name"]);
  got.push_back(alice.upload(".profile", "p", folder).body["node"]["name"]);
  got.push_back(alice.upload(".profile", "p", folder).body["node"]["name"]);
  // The number goes before the extension. README has none, and the dot that opens .profile does
  // not start one, so both get the number at the end.
  EXPECT_EQ(got, (std::vector<std::string>{"report.pdf", "report (1).pdf", "report (2).pdf", "README",
                                           "README (1)", ".profile", ".profile (1)"}));

  auto refused = alice.upload("report.pdf", "again", folder, "application/pdf", "fail");
  EXPECT_EQ(refused.status, 409);
  // A null onConflict makes upload() leave the key out, and the service then refuses as it does
  // with fail.
  auto defaultMode = alice.upload("report.pdf", "again", folder, "application/pdf", nullptr);
  EXPECT_EQ(defaultMode.status, 409);
  EXPECT_EQ(alice.list(folder).body["items"].size(), 7u);
}

TEST_F(UploadTest, a_commit_into_a_folder_trashed_meanwhile_is_refused_and_cleaned_up) {
  auto alice = user("alice@velmora.test");
  const auto folder = alice.folder("Soon gone");
  // The folder is still in place when the upload is created, so that check passes. The commit has
  // to look at the folder again, because it can be trashed in between.
  auto created =
      alice.post("/api/drive/v1/uploads", {{"parentId", folder}, {"name", "late.txt"}, {"size", 4}});
  const auto id = created.body["id"].get<std::string>();
  alice.put(DriveClient::chunkPath(id, 0), "late");
  alice.post("/api/drive/v1/nodes/" + folder + "/trash");
  auto commit = alice.post("/api/drive/v1/uploads/" + id + "/commit", {{"sha256", sha256Hex("late")}});
  EXPECT_EQ(commit.status, 409);
  EXPECT_EQ(filesIn(dataDir() / "uploads"), 0u);
  EXPECT_EQ(filesIn(dataDir() / "blobs"), 0u);
}

// A devsuite started without VL_DEVSUITE_CHUNK_BYTES, as the desktop meets it.
class DefaultChunkTest : public DriveTest {
 protected:
  // SetUp calls adjust() after setting the variable and before starting the suite, so removing it
  // here lets the suite start with the default. The base is DriveTest because start() in
  // UploadTest expects 16.
  void adjust(Settings& /*settings*/) override { unsetenv("VL_DEVSUITE_CHUNK_BYTES"); }
};

TEST_F(DefaultChunkTest, the_default_chunk_size_is_announced_and_a_chunk_of_exactly_that_size_is_taken) {
  auto alice = user("alice@velmora.test");
  std::string bytes(static_cast<std::size_t>(kDefaultChunkBytes) + 1, '\0');
  // The pattern repeats only after 32768 bytes: i = 42 gives 42 but i = 43 gives 44, since 43 *
  // 131 = 5633 and 5633 >> 7 = 44. Content shifted by a smaller distance would therefore differ.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 7);
  auto created = alice.post("/api/drive/v1/uploads", {{"parentId", nullptr},
                                                      {"name", "big.bin"},
                                                      {"size", bytes.size()},
                                                      {"mime", nullptr},
                                                      {"device", "Velmora Desktop"},
                                                      {"onConflict", "copy"}});
  ASSERT_EQ(created.status, 200) << created.raw;
  // The number is spelled out, 32 * 1024 * 1024, so that a change of kDefaultChunkBytes fails
  // here, where the lines around it would follow the constant.
  EXPECT_EQ(created.body["chunkBytes"], 33554432);
  const auto id = created.body["id"].get<std::string>();
  auto first = alice.put(DriveClient::chunkPath(id, 0), bytes.substr(0, kDefaultChunkBytes));
  EXPECT_EQ(first.status, 200) << first.raw;
  auto last = alice.put(DriveClient::chunkPath(id, 1), bytes.substr(kDefaultChunkBytes));
  EXPECT_EQ(last.status, 200) << last.raw;
  auto committed =
      alice.post("/api/drive/v1/uploads/" + id + "/commit", {{"sha256", vl::devsuite::sha256Hex(bytes)}});
  ASSERT_EQ(committed.status, 200) << committed.raw;
  EXPECT_EQ(committed.body["node"]["size"], bytes.size());
  EXPECT_EQ(alice.content(committed.body["node"]["id"].get<std::string>()).raw, bytes);
}

// No suite is needed, because configuredChunkBytes() reads the environment when called: the result
// follows setenv from one case to the next.
TEST(ConfiguredChunkBytes, only_whole_numbers_from_one_to_the_body_limit_are_taken) {
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  // A value outside the range or with trailing text falls back to the default; it is not clipped.
  // So 67108865, one above the limit, gives kDefaultChunkBytes and not kMaxBodyBytes, and 8x does
  // not count as 8.
  for (const auto& c :
       {Case{"16", 16}, Case{"1", 1}, Case{"67108864", kMaxBodyBytes}, Case{"67108865", kDefaultChunkBytes},
        Case{"0", kDefaultChunkBytes}, Case{"-5", kDefaultChunkBytes}, Case{"8x", kDefaultChunkBytes},
        Case{"", kDefaultChunkBytes}}) {
    setenv("VL_DEVSUITE_CHUNK_BYTES", c.text, 1);
    EXPECT_EQ(configuredChunkBytes(), c.expected) << "'" << c.text << "'";
  }
  // Removing the variable prepares the last check, for an unset variable, and keeps the value from
  // reaching later tests in the process.
  unsetenv("VL_DEVSUITE_CHUNK_BYTES");
  EXPECT_EQ(configuredChunkBytes(), kDefaultChunkBytes);
}

// The two requests that let a client go on with an upload and give one up.
std::string uploadUrl(const std::string& id) { return "/api/drive/v1/uploads/" + id; }

TEST_F(UploadTest, the_service_tells_which_chunks_of_an_upload_it_holds) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 40);
  const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  // Before chunk i is sent, the service must report i chunks and i * 16 bytes: 0, 16, then 32.
  // Chunks 0 to i - 1 are listed in order.
  for (std::size_t i = 0; i < 3; ++i) {
    auto held = alice.get(uploadUrl(id));
    ASSERT_EQ(held.status, 200) << held.raw;
    json chunks = json::array();
    for (std::size_t k = 0; k < i; ++k) chunks.push_back(k);
    // The whole body is compared, so a field added to the answer makes this test fail.
    EXPECT_EQ(held.body, (json{{"id", id},
                               {"size", 40},
                               {"chunkBytes", 16},
                               {"received", std::min<std::size_t>(40, i * 16)},
                               {"chunks", chunks}}));
    ASSERT_EQ(alice.put(DriveClient::chunkPath(id, i), bytes.substr(i * 16, 16)).status, 200);
  }
  EXPECT_EQ(alice.get(uploadUrl(id)).body["chunks"], json::array({0, 1, 2}));
  auto committed = alice.post(uploadUrl(id) + "/commit", {{"sha256", sha256Hex(bytes)}});
  ASSERT_EQ(committed.status, 200) << committed.raw;
  // A committed upload has ended.
  EXPECT_EQ(alice.get(uploadUrl(id)).body["error"], "upload_not_found");
}

TEST_F(UploadTest, a_discarded_upload_goes_with_its_partial_file_and_never_becomes_a_node) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 40);
  ASSERT_EQ(alice.put(DriveClient::chunkPath(id, 0), std::string(16, 'a')).status, 200);
  ASSERT_EQ(filesIn(dataDir() / "uploads"), 1u);
  auto discarded = alice.del(uploadUrl(id));
  ASSERT_EQ(discarded.status, 200) << discarded.raw;
  EXPECT_EQ(discarded.body, json::object());
  EXPECT_EQ(filesIn(dataDir() / "uploads"), 0u);
  // Nothing of it answers any more, and a late chunk leaves no file behind.
  EXPECT_EQ(alice.get(uploadUrl(id)).body["error"], "upload_not_found");
  EXPECT_EQ(alice.put(DriveClient::chunkPath(id, 1), std::string(16, 'b')).body["error"], "upload_not_found");
  EXPECT_EQ(alice.post(uploadUrl(id) + "/commit").body["error"], "upload_not_found");
  EXPECT_EQ(alice.del(uploadUrl(id)).body["error"], "upload_not_found");
  expectNothingLeft(alice, 0);
}

TEST_F(UploadTest, another_users_upload_and_unknown_ids_are_refused_and_nothing_changes) {
  auto alice = user("alice@velmora.test");
  auto bob = user("bob@velmora.test");
  const auto id = start(alice, 20);
  ASSERT_EQ(alice.put(DriveClient::chunkPath(id, 0), std::string(16, 'a')).status, 200);
  for (auto* who : {&bob, &alice}) {
    // Bob asks for Alice's real id and Alice for one that does not exist. Both get the same
    // answer, so a stranger cannot learn from it whether an upload exists. The last two ids hold
    // dots and must be refused in the same way.
    for (const std::string& asked : {who == &bob ? id : std::string("AAAAAAAAAAAAAAAAAAAAAA"),
                                     std::string("not.an-id"), std::string("..")}) {
      for (auto answer : {who->get(uploadUrl(asked)), who->del(uploadUrl(asked))}) {
        EXPECT_EQ(answer.status, 404) << asked << ": " << answer.raw;
        EXPECT_EQ(answer.body["error"], "upload_not_found") << asked;
      }
    }
  }
  // Signed out, nothing is told either.
  DriveClient nobody(port(), "");
  EXPECT_EQ(nobody.get(uploadUrl(id)).status, 401);
  EXPECT_EQ(nobody.del(uploadUrl(id)).status, 401);
  // Alice's upload is as it was, and finishes.
  EXPECT_EQ(filesIn(dataDir() / "uploads"), 1u);
  EXPECT_EQ(alice.get(uploadUrl(id)).body["chunks"], json::array({0}));
  ASSERT_EQ(alice.put(DriveClient::chunkPath(id, 1), "bbbb").status, 200);
  auto committed =
      alice.post(uploadUrl(id) + "/commit", {{"sha256", sha256Hex(std::string(16, 'a') + "bbbb")}});
  EXPECT_EQ(committed.status, 200) << committed.raw;
  EXPECT_EQ(bob.list().body["items"], json::array());
}

TEST_F(UploadTest, a_chunk_a_stopped_run_was_writing_is_cut_off_and_the_upload_goes_on) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 40);
  const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ(alice.put(DriveClient::chunkPath(id, 0), bytes.substr(0, 16)).status, 200);
  // The settings are copied while the suite lives, because stopSuite() destroys the suite and its
  // context with it.
  const auto settings = ctx().settings;
  stopSuite();
  // The run ended while chunk 1 was arriving: part of it reached the file, none of it the store.
  for (const auto& e : fs::directory_iterator(dataDir() / "uploads"))
    std::ofstream(e.path(), std::ios::app | std::ios::binary) << "half of chunk";
  startSuite(settings);
  // The restarted suite can get another port, and a DriveClient keeps the port it was made with,
  // so a new one is made.
  auto again = user("alice@velmora.test");
  // The file was left with 29 bytes, the 16 of chunk 0 and 13 stray ones, while the store records
  // chunk 0 only. Chunk 1 has to land at offset 16; at 29 the digest given at the commit would not
  // match.
  EXPECT_EQ(again.get(uploadUrl(id)).body["chunks"], json::array({0}));
  ASSERT_EQ(again.put(DriveClient::chunkPath(id, 1), bytes.substr(16, 16)).status, 200);
  ASSERT_EQ(again.put(DriveClient::chunkPath(id, 2), bytes.substr(32)).status, 200);
  auto committed = again.post(uploadUrl(id) + "/commit", {{"sha256", sha256Hex(bytes)}});
  ASSERT_EQ(committed.status, 200) << committed.raw;
  EXPECT_EQ(again.content(committed.body["node"]["id"]).raw, bytes);
}

// Uploads that are never committed: a short allowed age, so that the sweeps come every second.
class StaleUploadTest : public UploadTest {
 protected:
  static constexpr std::int64_t kMaxAge = 4;
  // The age is measured on clock_, which the tests move, so an upload grows old without waiting.
  // Chunks stay at 16 bytes, as the variable is left alone.
  void adjust(Settings& settings) override { settings.uploadMaxAgeSeconds = kMaxAge; }

  fs::path part(const std::string& name) { return dataDir() / "uploads" / name; }
  std::set<std::string> partFiles() {
    std::set<std::string> out;
    if (!fs::exists(dataDir() / "uploads")) return out;
    for (const auto& e : fs::directory_iterator(dataDir() / "uploads")) out.insert(e.path().filename());
    return out;
  }
  // Waits for the sweeps (on the suite's own thread) to leave exactly `count` partial files.
  bool waitForPartFiles(std::size_t count) {
    // The deadline is in real time, since the sweeps run on a thread of their own and moving
    // clock_ only makes uploads old.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (partFiles().size() != count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
};

TEST_F(StaleUploadTest, an_upload_never_committed_goes_with_its_partial_file_once_older_than_the_age) {
  auto alice = user("alice@velmora.test");
  const auto old = start(alice, 40);
  ASSERT_EQ(alice.put(DriveClient::chunkPath(old, 0), std::string(16, 'a')).status, 200);
  const auto before = partFiles();
  ASSERT_EQ(before.size(), 1u);

  clock_.advance(kMaxAge + 1);
  // Begun after the clock moved, so still young: the sweep must leave it alone.
  const auto young = start(alice, 16);
  // A new upload has its partial file from the start, so one file must remain after the sweep. The
  // count alone does not tell which one is left, hence the check of the name.
  ASSERT_TRUE(waitForPartFiles(1)) << "the old upload's partial file is still there";
  EXPECT_FALSE(partFiles().contains(*before.begin()));

  EXPECT_EQ(alice.put(DriveClient::chunkPath(old, 1), std::string(16, 'b')).body["error"],
            "upload_not_found");
  EXPECT_EQ(alice.post("/api/drive/v1/uploads/" + old + "/commit").body["error"], "upload_not_found");
  ASSERT_EQ(alice.put(DriveClient::chunkPath(young, 0), std::string(16, 'c')).status, 200);
  EXPECT_EQ(alice.post("/api/drive/v1/uploads/" + young + "/commit").status, 200);
  EXPECT_TRUE(waitForPartFiles(0));
}

TEST_F(StaleUploadTest, a_start_removes_stale_uploads_and_partial_files_no_upload_names) {
  auto alice = user("alice@velmora.test");
  const auto old = start(alice, 40);
  ASSERT_EQ(alice.put(DriveClient::chunkPath(old, 0), std::string(16, 'a')).status, 200);
  const auto settings = ctx().settings;
  stopSuite();
  // A run that ended part-way can leave a file whose upload the store never recorded.
  std::ofstream(part("0123456789abcdef0123456789abcdef.part")) << "left behind";
  // The age passes while no suite runs. clock_ belongs to the fixture, so the next suite gets the
  // moved time.
  clock_.advance(kMaxAge + 1);
  startSuite(settings);
  // The start sweeps before the first request; nothing of the old upload or the stray file remains.
  EXPECT_EQ(filesIn(dataDir() / "uploads"), 0u);
  auto again = user("alice@velmora.test");
  EXPECT_EQ(again.put(DriveClient::chunkPath(old, 1), std::string(16, 'b')).body["error"],
            "upload_not_found");
}

TEST_F(StaleUploadTest, a_start_keeps_young_uploads_which_can_still_be_committed) {
  auto alice = user("alice@velmora.test");
  const auto id = start(alice, 16);
  const auto settings = ctx().settings;
  stopSuite();
  startSuite(settings);
  // The upload has no chunk yet, only an empty partial file. The start must keep that file, since
  // the store still names its upload.
  EXPECT_EQ(filesIn(dataDir() / "uploads"), 1u);
  auto again = user("alice@velmora.test");
  ASSERT_EQ(again.put(DriveClient::chunkPath(id, 0), std::string(16, 'x')).status, 200);
  auto committed = again.post("/api/drive/v1/uploads/" + id + "/commit");
  EXPECT_EQ(committed.status, 200) << committed.raw;
  EXPECT_EQ(filesIn(dataDir() / "uploads"), 0u);
}

}  // namespace
}  // namespace vl::devsuite::testing
