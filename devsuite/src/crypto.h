#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors.h"

namespace vl::devsuite {

// base64url without padding (RFC 4648 section 5), as JWTs and PKCE use it.
std::string base64urlEncode(std::string_view bytes);
// Gives nothing for text outside the alphabet or of an impossible length. Padding is not accepted.
std::optional<std::string> base64urlDecode(std::string_view text);

// n bytes from the system's cryptographic random source.
std::string randomBytes(std::size_t n);
// A random token of n bytes written as base64url: refresh tokens, codes, consent states.
std::string randomToken(std::size_t n = 32);
// A random version-4 UUID in its usual text form.
std::string randomUuid();

std::string sha256(std::string_view data);     // the 32 raw bytes
std::string sha256Hex(std::string_view data);  // how one-time secrets are kept in the store
std::string hmacSha256(std::string_view key, std::string_view message);

// Compares without an early exit, so that the time taken says nothing about where two secrets differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// argon2id hashes in libsodium's self-describing string form (parameters and salt included).
Result<std::string> hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);

// The PKCE S256 check: base64url(SHA-256(verifier)) equals the challenge.
bool pkceMatches(std::string_view verifier, std::string_view challenge);

}  // namespace vl::devsuite
