// The texts the services put into answers: content types by file name and percent-encoding.

#include <gtest/gtest.h>

#include "content_types.h"
#include "percent_encoding.h"

namespace vl::devsuite {
namespace {

// Tables of inputs and exact expected texts pin down two pure functions: the choice of a content
// type from the end of a file name, and percent-encoding with a set of marks that stay as they
// are.
TEST(ContentTypes, FollowTheExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"index-abc.js", "text/javascript; charset=utf-8"},
      {"pdf.worker.mjs", "text/javascript; charset=utf-8"},
      {"index.CSS", "text/css; charset=utf-8"},  // the extension in any case
      {"favicon.svg", "image/svg+xml"},
      {"Inter-latin.woff2", "font/woff2"},
      {"beach-poster.webp", "image/webp"},
      // The update server's files come from the same table.
      {"latest.json", "application/json; charset=utf-8"},
      {"velmora-desktop-0.2.0-linux-x86_64.tar.gz", "application/gzip"},
      {"velmora-desktop.tgz", "application/gzip"},
      {"velmora-desktop.tar.gz.minisig", "text/plain; charset=utf-8"},
      {"no-extension", "application/octet-stream"},
      {"archive.exe", "application/octet-stream"},
  };
  // The whole value is compared, charset included. Only the last extension counts:
  // "velmora-desktop.tar.gz.minisig" is plain text although .gz comes before it, and a name
  // without a known extension falls back to application/octet-stream.
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.name), c.type) << c.name;
}

// The same text can encode differently depending on the marks passed in: "(" stays with
// kUriComponentMarks, while "/" becomes %2F with either of the two sets it is tried with.
TEST(PercentEncoding, KeepsLettersDigitsAndTheContextsMarksOnly) {
  struct Case {
    // A string_view carries its own length, so the NUL row can give 3 for "a\0b"; built from the
    // literal alone it would end after "a". Encoding works byte by byte, so one character of three
    // UTF-8 bytes becomes three escapes.
    std::string_view text;
    std::string_view marks;
    std::string_view encoded;
    const char* why;
  } cases[] = {
      {"AZaz09", kUnreservedMarks, "AZaz09", "letters and digits stay"},
      {"a-b._~c", kUnreservedMarks, "a-b._~c", "unreserved marks stay in a fragment"},
      {"a b/c?d#e&f=g+h", kUnreservedMarks, "a%20b%2Fc%3Fd%23e%26f%3Dg%2Bh", "delimiters are encoded"},
      {"it's (ok)!*", kUriComponentMarks, "it's%20(ok)!*", "encodeURIComponent keeps !'()*"},
      {"a/b", kUriComponentMarks, "a%2Fb", "encodeURIComponent encodes /"},
      {"r&d ^1|2`", kAttrCharMarks, "r&d%20^1|2`", "RFC 8187 attr-chars stay in filename*"},
      {"\"%;\\", kAttrCharMarks, "%22%25%3B%5C", "quotes and separators never stay"},
      {"日", kUnreservedMarks, "%E6%97%A5", "UTF-8 bytes, upper-case hex"},
      {std::string_view("a\0b", 3), kUnreservedMarks, "a%00b", "NUL is encoded"},
      {"", kUnreservedMarks, "", "empty stays empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(percentEncode(c.text, c.marks), c.encoded) << c.why;
}

}  // namespace
}  // namespace vl::devsuite
