#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "errors.h"

namespace vl::devsuite {

// HS256 JSON Web Tokens (RFC 7519), the form of the auth service's access tokens.
std::string signJwt(const nlohmann::json& claims, std::string_view secret);

// The codes of a refused token.
inline constexpr const char* kJwtMalformed = "malformed";
inline constexpr const char* kJwtBadSignature = "bad_signature";
inline constexpr const char* kJwtExpired = "expired";

// Gives the claims of a token of three base64url parts whose header names HS256, whose signature matches
// under secret, and whose numeric "exp" lies after now; refuses any other token (401) with one of the
// codes above.
Result<nlohmann::json> verifyJwt(std::string_view token, std::string_view secret, std::int64_t now);

}  // namespace vl::devsuite
