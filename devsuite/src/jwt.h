#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vl::devsuite {

// HS256 JSON Web Tokens (RFC 7519), the form of the auth service's access tokens.
std::string signJwt(const nlohmann::json& claims, std::string_view secret);

enum class JwtProblem { Malformed, BadSignature, Expired };

struct JwtCheck {
  std::optional<nlohmann::json> claims;  // set when the token is good
  JwtProblem problem = JwtProblem::Malformed;
};

// Accepts only a token of three base64url parts whose header names HS256, whose signature matches
// under secret, and whose numeric "exp" lies after now.
JwtCheck verifyJwt(std::string_view token, std::string_view secret, std::int64_t now);

}  // namespace vl::devsuite
