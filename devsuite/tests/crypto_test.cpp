/*
 * Checks the encoding, hashing, password, random token and JWT helpers directly, without a store
 * or a server. Digests and PKCE are compared with published vectors, while salted or random output
 * is checked by its shape and by two results being different. The JWT tests share one secret and
 * one set of claims, and pass the current time in as a plain number, so expiry is tested without a
 * clock.
 */
#include "crypto.h"

#include <gtest/gtest.h>

#include "jwt.h"

namespace vl::devsuite {
namespace {

// Reads the bytes as unsigned, since a negative char would give a negative index into the digit
// table. The byte 0xba becomes "ba".
std::string hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  }
  return out;
}

TEST(Base64url, RoundTripsEveryLengthWithoutPadding) {
  std::string bytes;
  // Tries lengths 0 to 39, which covers the three possible remainders of a length divided by 3,
  // where padding would differ.
  for (int n = 0; n < 40; ++n) {
    auto text = base64urlEncode(bytes);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos) << text;
    EXPECT_EQ(base64urlDecode(text), bytes);
    // Starts at 0xfb, whose top six bits are 62, so the text begins with "-" where plain base64
    // has "+". The cast wraps after 0xff, so the sixth byte is 0.
    bytes += static_cast<char>(0xfb + n);
  }
}

TEST(Base64url, RefusesTextOutsideTheAlphabet) {
  // The lone "a" is in the alphabet but carries just 6 bits, too few for a byte.
  for (const char* bad : {"ab+c", "ab/c", "abc=", "a b", "a", "ab\ncd"}) {
    EXPECT_FALSE(base64urlDecode(bad).has_value()) << bad;
  }
}

TEST(Digests, MatchPublishedVectors) {
  // RFC 4231, test case 2.
  EXPECT_EQ(hex(hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Pkce, AcceptsTheMatchingVerifierOnly) {
  // RFC 7636, appendix B.
  const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  const std::string challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
  EXPECT_TRUE(pkceMatches(verifier, challenge));
  EXPECT_FALSE(pkceMatches(verifier + "x", challenge));
  // Sending the challenge itself as the verifier must fail, which would pass if the two were
  // compared without hashing.
  EXPECT_FALSE(pkceMatches(challenge, challenge));
}

TEST(Passwords, VerifyOnlyTheRightPassword) {
  auto hash = hashPassword("correct horse");
  ASSERT_TRUE(hash) << hash.error().message;
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(verifyPassword(*hash, "correct horse"));
  EXPECT_FALSE(verifyPassword(*hash, "correct horse "));
  EXPECT_FALSE(verifyPassword(*hash, ""));
  // Two hashes of one password differ (a fresh salt each time).
  EXPECT_NE(hashPassword("correct horse").value(), *hash);
}

TEST(RandomTokens, AreUrlSafeAndDistinct) {
  auto a = randomToken(32);
  auto b = randomToken(32);
  // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without padding.
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, b);
  auto uuid = randomUuid();
  ASSERT_EQ(uuid.size(), 36u);
  // Position 14 holds the UUID version; position 19 holds the variant, whose top bits 10 allow
  // just 8, 9, a or b.
  EXPECT_EQ(uuid[14], '4');
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
}

class JwtTest : public ::testing::Test {
 protected:
  const std::string secret = "0123456789abcdef0123456789abcdef";
  const nlohmann::json claims = {{"sub", "user-1"}, {"exp", 1000}, {"session_id", "s-1"}};
};

TEST_F(JwtTest, AcceptsItsOwnTokenBeforeExpiry) {
  auto check = verifyJwt(signJwt(claims, secret), secret, 999);
  ASSERT_TRUE(check) << check.error().code;
  EXPECT_EQ((*check)["sub"], "user-1");
}

TEST_F(JwtTest, RefusesAnExpiredToken) {
  // exp is the first second at which the token is no longer valid.
  auto check = verifyJwt(signJwt(claims, secret), secret, 1000);
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error().code, kJwtExpired);
}

// A token that cannot be read as three valid parts, or names another algorithm, is malformed; a
// readable one with the wrong signature is a bad signature. Dropping the signature but keeping its
// dot still leaves three parts, so it falls in the second group.
TEST_F(JwtTest, RefusesForgedAndMalformedTokens) {
  auto token = signJwt(claims, secret);
  auto dot1 = token.find('.');
  auto dot2 = token.rfind('.');
  auto otherPayload = base64urlEncode(R"({"sub":"admin","exp":1000,"session_id":"s-1"})");
  auto noneHeader = base64urlEncode(R"({"alg":"none","typ":"JWT"})");
  struct Case {
    const char* what;
    std::string token;
    const char* code;
  } cases[] = {
      {"signed with another secret", signJwt(claims, "another secret"), kJwtBadSignature},
      {"payload swapped", token.substr(0, dot1 + 1) + otherPayload + token.substr(dot2), kJwtBadSignature},
      {"signature dropped", token.substr(0, dot2 + 1), kJwtBadSignature},
      {"alg none", noneHeader + token.substr(dot1, dot2 - dot1) + ".", kJwtMalformed},
      {"two parts", token.substr(0, dot2), kJwtMalformed},
      {"four parts", token + ".x", kJwtMalformed},
      {"not base64url", "a+b.c.d", kJwtMalformed},
      {"empty", "", kJwtMalformed},
  };
  for (const auto& c : cases) {
    // At time 0 the expiry of 1000 is far off, so it cannot be the reason for a refusal.
    auto check = verifyJwt(c.token, secret, 0);
    ASSERT_FALSE(check) << c.what;
    EXPECT_EQ(check.error().code, c.code) << c.what;
  }
}

TEST_F(JwtTest, RefusesATokenWithoutANumericExpiry) {
  // These claims hide the fixture's own. The tokens are correctly signed, so the refusal comes
  // from the expiry being text or absent; a token without one is not taken as lasting forever.
  for (const auto& claims : {nlohmann::json{{"sub", "u"}, {"exp", "never"}}, nlohmann::json{{"sub", "u"}}}) {
    auto check = verifyJwt(signJwt(claims, secret), secret, 0);
    ASSERT_FALSE(check) << claims.dump();
    EXPECT_EQ(check.error().code, kJwtMalformed) << claims.dump();
  }
}

}  // namespace
}  // namespace vl::devsuite
