#include "download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vl::platform {
namespace {

struct NameCase {
  const char* suggested;
  const char* expected;
};

class SafeDownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadName, reduces_the_suggestion_to_one_plain_name) {
  EXPECT_EQ(safeDownloadName(GetParam().suggested), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeDownloadName,
    ::testing::Values(
        // Ordinary names stay as they are, spaces, brackets and non-ASCII letters included.
        NameCase{"Old Photos.zip", "Old Photos.zip"}, NameCase{"Grüße (final).pdf", "Grüße (final).pdf"},
        // A path keeps only its last segment, whichever separator it uses.
        NameCase{"../../.bashrc", ".bashrc"}, NameCase{"a/b/c.txt", "c.txt"},
        NameCase{"dir\\evil.exe", "evil.exe"},
        // Nothing usable left: a fallback name.
        NameCase{"", "download"}, NameCase{"..", "download"}, NameCase{".", "download"},
        NameCase{"folder/", "download"}, NameCase{"   ", "download"},
        // Control characters are dropped, outer spaces trimmed.
        NameCase{"a\nb\tc.txt", "abc.txt"}, NameCase{"  report.pdf  ", "report.pdf"}));

TEST(SafeDownloadNameLength, cuts_long_names_without_splitting_a_character) {
  std::string name;
  for (int i = 0; i < 200; ++i) name += "é";  // two bytes each
  auto safe = safeDownloadName(name);
  EXPECT_LE(safe.size(), 240u);
  EXPECT_EQ(safe.size() % 2, 0u);
  EXPECT_EQ(safe.substr(0, 4), "éé");
}

struct PathCase {
  const char* name;
  std::set<std::string> taken;
  const char* expected;
};

class FreeDownloadPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(FreeDownloadPath, never_names_a_file_that_exists) {
  const auto& c = GetParam();
  auto exists = [&](const std::filesystem::path& p) { return c.taken.contains(p.filename().string()); };
  EXPECT_EQ(freeDownloadPath("/home/u/Downloads", c.name, exists),
            std::filesystem::path("/home/u/Downloads") / c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeDownloadPath,
    ::testing::Values(PathCase{"Notes.txt", {}, "Notes.txt"},
                      PathCase{"Notes.txt", {"Notes.txt"}, "Notes (1).txt"},
                      PathCase{"Notes.txt", {"Notes.txt", "Notes (1).txt", "Notes (2).txt"}, "Notes (3).txt"},
                      // Only the last extension moves behind the number.
                      PathCase{"site.tar.gz", {"site.tar.gz"}, "site.tar (1).gz"},
                      // No extension, and a leading dot that starts a name rather than an extension.
                      PathCase{"README", {"README"}, "README (1)"},
                      PathCase{".profile", {".profile"}, ".profile (1)"},
                      // The suggestion is cleaned before it is placed in the folder.
                      PathCase{"../Notes.txt", {"Notes.txt"}, "Notes (1).txt"},
                      PathCase{"", {"download"}, "download (1)"}));

}  // namespace
}  // namespace vl::platform
