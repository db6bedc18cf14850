// File content over HTTP: byte ranges for media, inline or attachment with a safe file name, and the
// node's media type.
#include "drive_test_support.h"

namespace vl::devsuite::testing {
namespace {

using nlohmann::json;

// Gives each test one uploaded clip of 100 known bytes, with its id and a logged-in client.
class ContentTest : public DriveTest {
 protected:
  void SetUp() override {
    // Has to come first, because user() and the upload below rely on what the base fixture sets
    // up.
    DriveTest::SetUp();
    alice_ = std::make_unique<DriveClient>(user("alice@velmora.test"));
    // Byte i is the digit i % 10, so a slice shows where it starts: the five bytes from offset 95
    // read "56789".
    for (int i = 0; i < 100; ++i) bytes_.push_back(static_cast<char>('0' + i % 10));
    id_ = alice_->upload("clip.webm", bytes_, nullptr, "video/webm").body["node"]["id"];
  }
  // Held by pointer because the client can be built only once SetUp has a user to build it from.
  std::unique_ptr<DriveClient> alice_;
  std::string bytes_;
  std::string id_;
};

TEST_F(ContentTest, ranges_answer_partial_content_or_not_satisfiable) {
  const struct {
    const char* range;
    int status;
    // The slice of bytes_ expected as the body. "bytes=-5" asks for the last five, so it starts at
    // 100 - 5 = 95. The 416 rows leave both at 0 and do not use them.
    std::size_t first, length;
    const char* contentRange;
  } cases[] = {
      {"bytes=0-9", 206, 0, 10, "bytes 0-9/100"},
      {"bytes=90-", 206, 90, 10, "bytes 90-99/100"},
      {"bytes=-5", 206, 95, 5, "bytes 95-99/100"},
      {"bytes=-500", 206, 0, 100, "bytes 0-99/100"},
      {"bytes=95-200", 206, 95, 5, "bytes 95-99/100"},
      {"bytes=99-99", 206, 99, 1, "bytes 99-99/100"},
      {"bytes=100-", 416, 0, 0, "bytes */100"},
      {"bytes=1000-2000", 416, 0, 0, "bytes */100"},
      {"bytes=-0", 416, 0, 0, "bytes */100"},
      {"bytes=0-1,5-6", 200, 0, 100, ""},
      {"", 200, 0, 100, ""},
  };
  for (const auto& c : cases) {
    httplib::Headers headers;
    // The empty row sends no Range header at all, rather than an empty one.
    if (*c.range) headers.emplace("Range", c.range);
    auto a = alice_->content(id_, headers);
    EXPECT_EQ(a.status, c.status) << c.range;
    // For a 200 the header must be absent, which reads as an empty string. That includes the
    // request for two ranges, which is answered with the whole file.
    EXPECT_EQ(a.header("Content-Range"), c.contentRange) << c.range;
    EXPECT_EQ(a.header("Accept-Ranges"), "bytes") << c.range;
    if (c.status == 416) {
      EXPECT_EQ(a.body.value("error", ""), "range_not_satisfiable") << c.range;
    } else {
      EXPECT_EQ(a.raw, bytes_.substr(c.first, c.length)) << c.range;
      EXPECT_EQ(a.header("Content-Type"), "video/webm") << c.range;
    }
  }
}

TEST_F(ContentTest, content_is_inline_or_an_attachment_with_a_safely_encoded_name) {
  EXPECT_EQ(alice_->get("/api/drive/v1/nodes/" + id_ + "/content?inline=1").header("Content-Disposition"),
            "inline; filename=\"clip.webm\"; filename*=UTF-8''clip.webm");
  EXPECT_EQ(alice_->content(id_).header("Content-Disposition"),
            "attachment; filename=\"clip.webm\"; filename*=UTF-8''clip.webm");

  // The HTTP client library decodes percent signs in header values, so the header is read off the wire.
  const auto odd =
      alice_->upload("naïve \"quote\"; x=1.txt", "text", nullptr, "text/plain").body["node"]["id"];
  const auto raw = rawRequest(kSiteAddress, port(),
                              "GET /api/drive/v1/nodes/" + odd.get<std::string>() +
                                  "/content HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                  alice_->token() + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statusOf(raw), 200);
  // In the plain filename each unsafe byte turns into an underscore: "ï" is two bytes in UTF-8 and
  // gives two, while the quotes and the semicolon give one each. filename* keeps the exact name,
  // percent-encoded.
  EXPECT_NE(raw.find("\r\nContent-Disposition: attachment; filename=\"na__ve _quote__ x=1.txt\"; "
                     "filename*=UTF-8''na%C3%AFve%20%22quote%22%3B%20x%3D1.txt\r\n"),
            std::string::npos)
      << raw;
  auto a = alice_->content(odd);
  EXPECT_EQ(a.header("Content-Type"), "text/plain");
  // Tells browsers to keep to the declared type instead of guessing one from the content.
  EXPECT_EQ(a.header("X-Content-Type-Options"), "nosniff");
}

TEST_F(ContentTest, folders_have_no_content_and_a_missing_blob_is_reported) {
  const auto folder = alice_->folder("Folder");
  auto a = alice_->content(folder);
  EXPECT_EQ(a.status, 422);
  EXPECT_EQ(a.body.value("error", ""), "not_a_file");

  // Deletes the stored bytes behind the server's back while the node stays in the database. The
  // error code then differs from that of an unknown id.
  std::filesystem::remove_all(dataDir() / "blobs");
  auto gone = alice_->content(id_);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body.value("error", ""), "content_missing");
}

TEST_F(ContentTest, a_file_without_a_media_type_is_sent_as_binary) {
  const auto id = alice_->upload("unknown.xyz", "??", nullptr, "").body["node"]["id"];
  auto listed = alice_->list();
  // Stays null when the listing lacks the file, which the is_object check below catches.
  json found;
  for (const auto& item : listed.body["items"]) {
    if (item["id"] == id) found = item;
  }
  ASSERT_TRUE(found.is_object());
  // The listing reports the type as unknown; the binary fallback is applied when the content is
  // sent.
  EXPECT_EQ(found["mime"], nullptr);
  EXPECT_EQ(alice_->content(id).header("Content-Type"), "application/octet-stream");
}

}  // namespace
}  // namespace vl::devsuite::testing
