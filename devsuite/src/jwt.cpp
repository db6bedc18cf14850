/*
 * Signs claims into a three-part token and checks such tokens again. Both directions compute the
 * HMAC over the encoded header and payload text, exactly as it stands in the token, so JSON is
 * never serialised again for the check. Verification goes from the shape to the algorithm, then
 * the signature, and reads the claims last.
 */
#include "jwt.h"

#include "crypto.h"

namespace vl::devsuite {

std::string signJwt(const nlohmann::json& claims, std::string_view secret) {
  static const std::string header = base64urlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signingInput = header + "." + base64urlEncode(claims.dump());
  return signingInput + "." + base64urlEncode(hmacSha256(secret, signingInput));
}

Result<nlohmann::json> verifyJwt(std::string_view token, std::string_view secret, std::int64_t now) {
  const auto malformed = fail(401, kJwtMalformed, "the token is malformed");
  auto firstDot = token.find('.');
  // Exactly two dots are required. In "ab.cd.ef" they are at 2 and 5, so the payload is the 2
  // characters from position 3.
  auto secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos)
    return malformed;

  auto header = base64urlDecode(token.substr(0, firstDot));
  auto payload = base64urlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
  auto signature = base64urlDecode(token.substr(secondDot + 1));
  if (!header || !payload || !signature) return malformed;

  // With exceptions off, bad JSON parses to a discarded value, which the is_object test turns
  // away.
  auto headerJson = nlohmann::json::parse(*header, nullptr, false);
  // The algorithm is fixed: a token that names another ("none", RS256, ...) is refused before any check.
  if (!headerJson.is_object() || headerJson.value("alg", "") != "HS256") return malformed;

  auto expected = hmacSha256(secret, token.substr(0, secondDot));
  // The comparison takes constant time, so its duration does not tell how much of a guessed
  // signature was right.
  if (!constantTimeEquals(expected, *signature))
    return fail(401, kJwtBadSignature, "the signature does not match");

  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer()) return malformed;
  // A token is already expired in the second "exp" names: with 1000, it passes at 999 and fails at
  // 1000.
  if (claims["exp"].get<std::int64_t>() <= now) return fail(401, kJwtExpired, "the token has expired");
  return claims;
}

}  // namespace vl::devsuite
