/*
 * Turns manifest text into release descriptions and checks which texts are refused. The manifest
 * tests share one small parse helper that fixes the platform key and package type, so a case only
 * varies the JSON. A refusal is recognised by a false Result; its message is not compared. The
 * last test calls the date check directly, with no manifest around it.
 */
#include <gtest/gtest.h>

#include "update/manifest.h"

namespace vl::update {
namespace {

constexpr std::string_view kKey = "linux-x86_64";

// The package type "tar" is what makes "linux-x86_64-tar" a possible key beside the plain
// "linux-x86_64".
Result<ManifestRelease> parse(std::string_view json) { return parseManifest(json, kKey, "tar"); }

TEST(UpdateManifest, ReadsPlatformEntryAndOptionalFields) {
  auto release = parse(R"({"version":"0.2.0","notes":"Faster.","pub_date":"2026-12-01T10:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://u.test/a.tar.gz","signature":"c2ln"}}})");
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->versionText, "0.2.0");
  EXPECT_EQ(release->notes, "Faster.");
  EXPECT_EQ(release->url, "https://u.test/a.tar.gz");
  EXPECT_EQ(release->signature, "c2ln");
}

TEST(UpdateManifest, PrefersTheEntryWithThePackageType) {
  auto release = parse(R"({"version":"0.2.0","platforms":{
    "linux-x86_64":{"url":"https://u.test/plain","signature":"p"},
    "linux-x86_64-tar":{"url":"https://u.test/typed","signature":"t"}}})");
  ASSERT_TRUE(release) << release.error().message;
  // The plain entry comes first both in the text and in key order, so taking the first match would
  // give "plain" here.
  EXPECT_EQ(release->url, "https://u.test/typed");
  EXPECT_EQ(release->signature, "t");
  EXPECT_FALSE(release->notes.has_value());
}

TEST(UpdateManifest, TopLevelUrlAndSignatureWithoutPlatforms) {
  auto release = parse(R"({"version":"1.0.0-rc.1","url":"https://u.test/x","signature":"s"})");
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->url, "https://u.test/x");
  // The pre-release part is split at its dots, so "rc.1" becomes two identifiers, and the numeric
  // one stays text.
  EXPECT_EQ(release->version.preRelease, (std::vector<std::string>{"rc", "1"}));
}

TEST(UpdateManifest, UnusableManifestsFail) {
  const std::pair<const char*, const char*> cases[] = {
      {"not JSON", "{"},
      {"not an object", R"(["0.2.0"])"},
      {"missing version", R"({"url":"https://u.test/x","signature":"s"})"},
      {"version not text", R"({"version":2,"url":"https://u.test/x","signature":"s"})"},
      {"version not semver", R"({"version":"2.0","url":"https://u.test/x","signature":"s"})"},
      {"unparsable pub_date", R"({"version":"0.2.0","pub_date":"yesterday","url":"u","signature":"s"})"},
      {"pub_date without offset",
       R"({"version":"0.2.0","pub_date":"2026-12-01T10:00:00","url":"u","signature":"s"})"},
      {"platforms without our key",
       R"({"version":"0.2.0","platforms":{"darwin-x86_64":{"url":"https://u.test/x","signature":"s"}}})"},
      {"platform entry without signature", R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})"},
      {"platforms not an object", R"({"version":"0.2.0","platforms":[]})"},
      {"no url at top level", R"({"version":"0.2.0","signature":"s"})"},
      {"no signature at top level", R"({"version":"0.2.0","url":"https://u.test/x"})"},
      {"notes not text", R"({"version":"0.2.0","notes":5,"url":"u","signature":"s"})"},
  };
  // EXPECT lets the remaining rows run after a failure, and the name tells which manifest was
  // wrongly accepted.
  for (auto [name, json] : cases) EXPECT_FALSE(parse(json)) << name;
}

// The zone is required and its offset needs a colon: "+02:00" passes, "+0200" does not. A dot must
// be followed by at least one digit. February 29 passes in 2024 and fails in 2025, so the day is
// checked against the year.
TEST(UpdateManifest, Rfc3339DateTimes) {
  const std::pair<const char*, bool> cases[] = {
      {"2026-12-14T05:00:00Z", true},
      {"2026-12-14t05:00:00z", true},
      {"2026-12-14T05:00:00.123456+02:00", true},
      {"2024-02-29T23:59:60-11:30", true},  // leap day and leap second
      {"2025-02-29T00:00:00Z", false},
      {"2026-13-01T00:00:00Z", false},
      {"2026-12-14 05:00:00Z", false},
      {"2026-12-14T24:00:00Z", false},
      {"2026-12-14T05:00:00.Z", false},
      {"2026-12-14T05:00:00+0200", false},
      {"2026-12-14T05:00:00Zjunk", false},
      {"2026-12-14", false},
      {"", false},
  };
  for (auto [text, valid] : cases) EXPECT_EQ(isRfc3339DateTime(text), valid) << text;
}

}  // namespace
}  // namespace vl::update
