/*
 * Pins down which version texts parseSemVer accepts, that toString gives an accepted text back
 * unchanged, and how parsed versions compare. Parsing yields an optional-like result, so tests
 * check it or dereference it only for texts known to be valid.
 */
#include "semver.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(SemVer, ParsesAndFormatsValidVersions) {
  // The last text holds 2^64 - 1, the largest value of an unsigned 64-bit number; the refusal test
  // below has the next number up.
  const char* cases[] = {"0.1.1",
                         "1.0.0-alpha",
                         "1.0.0-alpha.1",
                         "1.0.0-0.3.7",
                         "1.0.0-x.7.z.92",
                         "1.0.0+20130313144700",
                         "1.0.0-beta+exp.sha.5114f85",
                         "18446744073709551615.0.0"};
  for (const auto* text : cases) {
    auto v = parseSemVer(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(v->toString(), text);
  }
}

TEST(SemVer, RefusesInvalidVersions) {
  // Leading zeros, empty identifiers, surrounding spaces and a "v" prefix are all refused, not
  // repaired.
  const char* cases[] = {"",       "1",      "1.0",      "1.0.0.0",    "01.0.0",
                         "1.00.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+",
                         "v1.0.0", " 1.0.0", "1.0.0 ",   "1.0.0-a_b",  "18446744073709551616.0.0",
                         "-1.0.0"};
  for (const auto* text : cases) EXPECT_FALSE(parseSemVer(text)) << "'" << text << "'";
}

// Each version orders strictly before the next, as in the precedence example of semantic versioning.
TEST(SemVer, PrecedenceOrder) {
  // The neighbours are chosen to differ by one rule each: beta.2 before beta.11 fails if numbers
  // are compared as text, and rc.1 before 1.0.0 fails if a pre-release outranks its release.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                           "1.1.0",       "2.0.0",         "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = *parseSemVer(ordered[i]);
    auto b = *parseSemVer(ordered[i + 1]);
    EXPECT_TRUE(a < b) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_TRUE(b > a) << ordered[i + 1] << " > " << ordered[i];
    EXPECT_FALSE(a == b);
  }
}

TEST(SemVer, BuildMetadataDoesNotTakePartInTheOrder) {
  EXPECT_TRUE(*parseSemVer("1.0.0+a") == *parseSemVer("1.0.0+b"));
  EXPECT_EQ(compareSemVer(*parseSemVer("0.1.1"), *parseSemVer("0.1.1")), 0);
}

}  // namespace
}  // namespace vl
