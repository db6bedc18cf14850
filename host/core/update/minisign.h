#pragma once

// Verification of minisign signatures against one trusted public key, with libsodium. Both signature
// forms are accepted: the legacy "Ed" form (Ed25519 over the data) and the pre-hashed "ED" form
// (Ed25519 over the BLAKE2b-512 digest of the data). The trusted comment is covered by the global
// signature and must verify too.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.h"

namespace vl::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the base64 text of a whole minisign public key file (an untrusted
// comment line and the key line), or as the bare key line.
Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view base64File);

// Verifies `data` against a signature given as the base64 text of a whole .minisig file. On success
// the trusted comment is returned.
Result<std::string> verifyMinisign(const MinisignPublicKey& key, std::string_view base64SignatureFile,
                                   std::string_view data);

// Standard base64 with padding; nullopt-like failure for anything else. Line breaks are not accepted.
Result<std::string> decodeBase64(std::string_view text);

}  // namespace vl::update
