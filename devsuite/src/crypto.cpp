/*
 * Wraps libsodium for encoding, random values, digests and passwords, passing raw bytes in
 * std::string. Functions that call the library first go through ensureSodium, directly or through
 * a helper, so callers need no start-up step. The higher-level helpers are chains of the basic
 * ones: a token is random bytes encoded, and the PKCE check hashes, encodes and then compares.
 */
#include "crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace vl::devsuite {

namespace {

void ensureSodium() {
  // sodium_init is idempotent and thread-safe; a failure means there is no usable random source.
  static const int ready = sodium_init();
  // The static keeps the first result, so after a failed start every later call throws as well.
  if (ready < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace

std::string base64urlEncode(std::string_view bytes) {
  ensureSodium();
  const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length includes a terminating NUL: 32 bytes need 44, of which 43 are text.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64urlDecode(std::string_view text) {
  ensureSodium();
  // Four characters carry three bytes, and the extra 3 covers rounding: 43 characters get room for
  // 35 bytes and decode to 32.
  std::string out(text.size() * 3 / 4 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so the end must be compared with the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string randomBytes(std::size_t n) {
  ensureSodium();
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string randomToken(std::size_t n) { return base64urlEncode(randomBytes(n)); }

std::string randomUuid() {
  auto b = randomBytes(16);
  // Sets the version nibble to 4 and, in byte 8, the top two bits to binary 10: 0xff becomes 0x4f
  // here and 0xbf there.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[(static_cast<unsigned char>(b[i]) >> 4) & 0xf];
    out += kHex[static_cast<unsigned char>(b[i]) & 0xf];
  }
  return out;
}

std::string sha256(std::string_view data) {
  ensureSodium();
  std::string out(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                     reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return out;
}

std::string sha256Hex(std::string_view data) {
  auto digest = sha256(data);
  // The extra byte is for the NUL that sodium_bin2hex writes; the resize below cuts 65 back to 64.
  std::string out(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                 digest.size());
  out.resize(digest.size() * 2);
  return out;
}

std::string hmacSha256(std::string_view key, std::string_view message) {
  ensureSodium();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  std::string out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
  // The state is derived from the key, so it is wiped before its stack memory is reused.
  sodium_memzero(&state, sizeof state);
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  ensureSodium();
  // Lengths of keys and digests are public; only the content needs the constant-time comparison.
  if (a.size() != b.size()) return false;
  // Reads a.size() bytes from both sides, which is valid only because the lengths were found
  // equal.
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<std::string> hashPassword(std::string_view password) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  // The interactive limits keep sign-in and the tests quick; this service holds only local accounts.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return unexpectedFailure("could not hash a password (out of memory)");
  }
  return std::string(out);
}

bool verifyPassword(const std::string& hash, std::string_view password) {
  ensureSodium();
  // A malformed hash gives false, just like a wrong password.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool pkceMatches(std::string_view verifier, std::string_view challenge) {
  // The comparison is on encoded text, so a challenge with "=" padding does not match.
  return constantTimeEquals(base64urlEncode(sha256(verifier)), challenge);
}

}  // namespace vl::devsuite
