// The drive's pure rules: names, conflict copies, Content-Disposition, media types and byte ranges.
#include "drive_names.h"

#include <gtest/gtest.h>

#include "drive_store.h"

namespace vl::devsuite {
namespace {

TEST(DriveNames, validate_name_refuses_paths_control_characters_and_dot_names) {
  const struct {
    // A std::string rather than a C string, so that the row with an embedded NUL keeps all three
    // of its bytes.
    std::string raw;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"  spaced  ", "spaced"},
      {"..hidden", "..hidden"},
      {"...", "..."},
      {"a\\b", "a\\b"},
      {"Ünïcödé ✓", "Ünïcödé ✓"},
      {"", nullptr},
      {" \t ", nullptr},
      {"a/b", nullptr},
      {"/", nullptr},
      {std::string("a\0b", 3), nullptr},
      {"tab\tinside", nullptr},
      {"del\x7f", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {" .. ", nullptr},
      {std::string(256, 'n'), nullptr},
  };
  for (const auto& c : cases) {
    auto got = validateName(c.raw);
    if (c.expected) {
      // Has to be fatal, since the next line takes the value of a result that must have one.
      ASSERT_TRUE(got.ok()) << c.raw;
      EXPECT_EQ(got.value(), c.expected);
    } else {
      ASSERT_FALSE(got.ok()) << c.raw;
      EXPECT_EQ(got.error().status, 400);
      EXPECT_EQ(got.error().code, "invalid_name");
    }
  }
  // Together with the refused 256-byte row this pins the limit at exactly 255.
  EXPECT_TRUE(validateName(std::string(255, 'n')).ok());
}

// The number goes before the last dot, so "archive.tar.gz" splits into "archive.tar" and ".gz". A
// dot at the very start does not begin an extension: ".profile" gets its number at the end.
TEST(DriveNames, conflict_copies_keep_the_extension) {
  const struct {
    const char* name;
    int n;
    const char* expected;
  } cases[] = {
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"README", 2, "README (2)"},
      {".profile", 1, ".profile (1)"},
      {"trailing.", 1, "trailing (1)."},
  };
  for (const auto& c : cases) EXPECT_EQ(conflictCopyName(c.name, c.n), c.expected) << c.name;
}

TEST(DriveNames, content_disposition_cannot_be_broken_out_of) {
  EXPECT_EQ(contentDisposition(true, "a.pdf"), "inline; filename=\"a.pdf\"; filename*=UTF-8''a.pdf");
  // A raw CR LF would end the header and start a new one. Each of the two becomes an underscore in
  // the plain form and %0D or %0A in the encoded one.
  EXPECT_EQ(contentDisposition(false, "x\r\nSet-Cookie: a=b"),
            "attachment; filename=\"x__Set-Cookie: a=b\"; filename*=UTF-8''x%0D%0ASet-Cookie%3A%20a%3Db");
  // The percent sign is replaced as well as the quote and backslash, although it could legally
  // stand in a quoted string.
  EXPECT_EQ(contentDisposition(false, "\\\"%"), "attachment; filename=\"___\"; filename*=UTF-8''%5C%22%25");
  // Two characters of three UTF-8 bytes each, hence six underscores.
  EXPECT_EQ(contentDisposition(false, "日本.txt"),
            "attachment; filename=\"______.txt\"; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt");
  // An empty name falls back to "download" in the plain form, while the encoded form stays empty.
  EXPECT_EQ(contentDisposition(false, ""), "attachment; filename=\"download\"; filename*=UTF-8''");
}

TEST(DriveNames, content_types_are_passed_only_when_well_formed) {
  const struct {
    const char* mime;
    // A malformed type is replaced as a whole by the binary type; its good part, such as
    // "text/html" before a line break, is not kept.
    const char* expected;
  } cases[] = {
      {"image/png", "image/png"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"text/plain; charset=utf-8", "text/plain; charset=utf-8"},
      {"image/svg+xml", "image/svg+xml"},
      {"", "application/octet-stream"},
      {"text", "application/octet-stream"},
      {"/plain", "application/octet-stream"},
      {"text/", "application/octet-stream"},
      {"text/html\r\nX-Evil: 1", "application/octet-stream"},
      {"text/html\"", "application/octet-stream"},
      {"a/b/c", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeContentType(c.mime), c.expected) << c.mime;
}

TEST(DriveNames, ranges_resolve_against_the_size) {
  using K = RangeRequest::Kind;
  const struct {
    const char* header;
    std::uint64_t size;
    // Whole means the header is ignored and the full content sent, which is what malformed,
    // reversed and multiple ranges get. Unsatisfiable is for well-formed ranges that cover no
    // byte, which includes any range of an empty file. A start too large for 64 bits counts as
    // malformed, so it gives Whole.
    K kind;
    // Both ends are inclusive: "bytes=-10" of 100 bytes is 90 to 99. They are compared for Partial
    // rows only.
    std::uint64_t first, last;
  } cases[] = {
      {"bytes=0-9", 100, K::Partial, 0, 9},       {"bytes=10-", 100, K::Partial, 10, 99},
      {"bytes=-10", 100, K::Partial, 90, 99},     {"bytes=-1000", 100, K::Partial, 0, 99},
      {"bytes=50-5000", 100, K::Partial, 50, 99}, {"bytes=100-", 100, K::Unsatisfiable, 0, 0},
      {"bytes=-0", 100, K::Unsatisfiable, 0, 0},  {"bytes=0-", 0, K::Unsatisfiable, 0, 0},
      {"bytes=9-0", 100, K::Whole, 0, 0},         {"bytes=a-b", 100, K::Whole, 0, 0},
      {"bytes=0-1,3-4", 100, K::Whole, 0, 0},     {"bytes=99999999999999999999-", 100, K::Whole, 0, 0},
      {"lines=0-1", 100, K::Whole, 0, 0},         {"", 100, K::Whole, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = parseRange(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    if (c.kind == K::Partial) {
      EXPECT_EQ(r.range.first, c.first) << c.header;
      EXPECT_EQ(r.range.last, c.last) << c.header;
    }
  }
}

TEST(DriveNames, times_are_iso_8601_utc) {
  EXPECT_EQ(isoTime(0), "1970-01-01T00:00:00Z");
  // 1,800,000,000 seconds are 20,833 whole days and 28,800 seconds, which is eight in the morning.
  EXPECT_EQ(isoTime(1'800'000'000), "2027-01-15T08:00:00Z");
}

// appendNodeJson builds its text by hand, so nodeJson, which goes through the JSON library, serves
// as the reference. The comparison is on the exact text: key order, escaping and number format all
// have to agree.
TEST(DriveNames, the_fast_node_writer_writes_what_the_json_library_writes) {
  Node folder;
  folder.id = "AAAAAAAAAAAAAAAAAAAAAA";
  folder.name = "Photos";
  folder.kind = "folder";
  folder.createdAt = 1'800'000'000;
  folder.updatedAt = 1'800'000'100;
  Node file = folder;
  file.kind = "file";
  // Mixes what a hand-written escaper can get wrong: quotes, backslashes, short escapes, a control
  // character without one, DEL, and UTF-8 sequences of two, three and four bytes.
  file.name = "quote \" back \\ tab \t nl \n ctl \x01 del \x7f ünï ✓ \xf0\x9f\x93\x81";
  file.mime = "text/plain";
  file.parentId = "BBBBBBBBBBBBBBBBBBBBBB";
  // Larger than 32 bits can hold, so a narrowed size would show.
  file.size = 123456789012;
  file.starred = file.shared = true;
  file.trashedBy = file.id;
  // The folder leaves the optional fields unset and the file fills them, so both forms of each are
  // compared.
  for (const auto& node : {folder, file}) {
    std::string fast;
    appendNodeJson(fast, node);
    EXPECT_EQ(fast, nodeJson(node).dump());
  }
}

}  // namespace
}  // namespace vl::devsuite
