/*
 * Checks minisign signatures with libsodium and decodes the base64 that keys and signatures arrive
 * in. The input is wrapped twice: the outer base64 gives a small text file, whose key and
 * signature lines are base64 again. parseMinisignPublicKey produces the key that verifyMinisign
 * needs; the latter checks the data's signature first and then the one over the trusted comment,
 * and returns the comment only when both hold.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vl::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// sodium_init returns 0 the first time, 1 when it was already done and -1 on failure, hence `>=
// 0`. The static runs it once, even with several threads, and a failure is remembered too.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits at line feeds and drops a carriage return before them. The results are views into `text`,
// which must outlive them. A final line break adds no empty line, but blank lines in between are
// kept, so callers filter them out.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> decodeBase64(std::string_view text) {
  if (!sodiumReady()) return fail("The cryptography library could not be initialised");
  // Four characters give at most three bytes; the extra 3 cover an incomplete last group. For the
  // 56 characters of a bare key line this reserves 45 bytes, of which 42 are kept.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t written = 0;
  const char* end = nullptr;
  // Given an `end` pointer, libsodium stops at the first character it can't use and may still
  // report success. Comparing `end` with the end of the text is what rejects trailing garbage.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &written, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("The text is not valid base64");
  out.resize(written);
  return out;
}

Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view base64File) {
  auto file = decodeBase64(trim(base64File));
  if (!file) return fail("The update public key is not valid base64");
  // A bare key line decodes to the 42 key bytes themselves; a whole file decodes to two text lines.
  std::string keyLine;
  // A whole file begins with its comment line, not with "Ed", so the two forms cannot be confused.
  if (file->size() == 42 && file->compare(0, 2, "Ed") == 0) {
    keyLine = std::string(trim(base64File));
  } else {
    auto fileLines = lines(*file);
    std::erase_if(fileLines, [](std::string_view l) { return trim(l).empty(); });
    if (fileLines.size() != 2 || !fileLines[0].starts_with(kUntrustedPrefix))
      return fail("The update public key is not a minisign public key file");
    keyLine = std::string(trim(fileLines[1]));
  }
  auto raw = decodeBase64(keyLine);
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    return fail("The update public key is not a minisign Ed25519 key");
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of Ed25519 key.
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<std::string> verifyMinisign(const MinisignPublicKey& key, std::string_view base64SignatureFile,
                                   std::string_view data) {
  if (!sodiumReady()) return fail("The cryptography library could not be initialised");
  auto file = decodeBase64(trim(base64SignatureFile));
  if (!file) return fail("The signature is not valid base64");
  auto sigLines = lines(*file);
  // Exactly four lines must remain: untrusted comment, signature, trusted comment, global
  // signature. The views point into `file`, which therefore has to live until the function
  // returns.
  std::erase_if(sigLines, [](std::string_view l) { return trim(l).empty(); });
  if (sigLines.size() != 4 || !sigLines[0].starts_with(kUntrustedPrefix) ||
      !sigLines[2].starts_with(kTrustedPrefix))
    return fail("The signature is not a minisign signature file");

  auto sig = decodeBase64(trim(sigLines[1]));
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74) return fail("The signature is not a minisign signature file");
  const bool prehashed = sig->compare(0, 2, "ED") == 0;
  if (!prehashed && sig->compare(0, 2, "Ed") != 0) return fail("The signature algorithm is not supported");
  // The key id only picks out a clearer message for a wrong key; the proof is the signature check
  // below.
  if (std::memcmp(sig->data() + 2, key.keyId.data(), 8) != 0)
    return fail("The signature was created with a different key than the one provided");

  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  int verified = -1;
  if (prehashed) {
    // The digest must be the full 64 bytes, the maximum BLAKE2b gives, because its length is part
    // of what was hashed and signed.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()),
                                           data.size(), key.key.data());
  }
  if (verified != 0) return fail("The signature verification failed");

  // The global signature binds the trusted comment to this signature, so that the comment cannot be
  // swapped between signatures.
  std::string_view trusted = sigLines[2].substr(kTrustedPrefix.size());
  auto global = decodeBase64(trim(sigLines[3]));
  if (!global || global->size() != crypto_sign_BYTES)
    return fail("The signature is not a minisign signature file");
  // The signed message is the 64 raw signature bytes followed directly by the comment without its
  // prefix. The comment is not trimmed, as a single changed space would make the check fail.
  std::string signedComment(reinterpret_cast<const char*>(signature), 64);
  signedComment.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signedComment.data()),
                                  signedComment.size(), key.key.data()) != 0)
    return fail("The signature verification failed: the trusted comment was not signed with this key");
  return std::string(trusted);
}

}  // namespace vl::update
