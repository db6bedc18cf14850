/*
 * Signs data with throwaway minisign keys and feeds the results to `verifyMinisign`, which returns
 * the trusted comment on success and an error with a message on refusal. The refusal tests change
 * one input at a time (the key, the data, the trusted comment or the signature text), and where
 * they compare messages they show which check refused. Signatures travel as base64 of the whole
 * signature file, so a test that edits one decodes it, changes it and encodes it again.
 */
#include <gtest/gtest.h>

#include "update/minisign.h"
#include "update_test_support.h"

namespace vl::update {
namespace {

using namespace vl::updatetest;

// Members are built in declaration order, so the folder exists before the key is placed in it and
// outlives the key on teardown. `publicKey` dereferences the parse result directly, so it relies
// on the generated key parsing.
class MinisignVerify : public ::testing::Test {
 protected:
  TempDir dir;
  MinisignKey key{dir.path() / "a"};
  MinisignPublicKey publicKey() { return *parseMinisignPublicKey(key.pubkeySetting()); }
};

TEST_F(MinisignVerify, AcceptsPrehashedAndLegacySignatures) {
  const std::string data = "release archive bytes\n";
  for (bool legacy : {false, true}) {
    auto verified = verifyMinisign(publicKey(), key.sign(data, legacy), data);
    ASSERT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error().message;
    EXPECT_EQ(*verified, "release for tests");
  }
}

TEST_F(MinisignVerify, RefusesSignaturesOfAnotherKey) {
  MinisignKey other(dir.path() / "b");
  auto verified = verifyMinisign(publicKey(), other.sign("data"), "data");
  ASSERT_FALSE(verified);
  // The message names a different key, not a failed verification, so the mismatch is noticed from
  // the key id.
  EXPECT_EQ(verified.error().message, "The signature was created with a different key than the one provided");
}

TEST_F(MinisignVerify, RefusesChangedData) {
  for (bool legacy : {false, true}) {
    auto verified = verifyMinisign(publicKey(), key.sign("data", legacy), "datA");
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().message, "The signature verification failed");
  }
}

// A key with the right id but other key bytes must not verify anything.
TEST_F(MinisignVerify, RefusesAKeyThatOnlySharesTheId) {
  auto forged = publicKey();
  // Flipping one bit of the key while keeping `keyId` gets past the id comparison, so the refusal
  // has to come from the signature check itself.
  forged.key[0] ^= 1;
  auto verified = verifyMinisign(forged, key.sign("data"), "data");
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().message, "The signature verification failed");
}

TEST_F(MinisignVerify, RefusesAChangedTrustedComment) {
  auto file = *decodeBase64(key.sign("data"));
  auto at = file.find("release for tests");
  ASSERT_NE(at, std::string::npos);
  // Both words are 7 bytes long, so the layout stays intact. The data and its own signature are
  // untouched, which leaves the trusted comment as the sole reason to refuse.
  file.replace(at, 7, "RELEASE");
  auto verified = verifyMinisign(publicKey(), base64(file), "data");
  ASSERT_FALSE(verified);
  EXPECT_NE(verified.error().message.find("trusted comment"), std::string::npos);
}

TEST_F(MinisignVerify, RefusesMalformedSignatureTexts) {
  const std::string valid = *decodeBase64(key.sign("data"));
  // The last case has the right four lines and valid base64, but its fields decode to 2 and 3
  // bytes, too short for a signature.
  const std::string cases[] = {
      "",
      "!!!not base64!!!",
      base64("just one line\n"),
      base64(valid.substr(0, valid.size() / 2)),
      base64("untrusted comment: x\nRWQ=\ntrusted comment: y\nAAAA\n"),
  };
  for (const auto& sig : cases) EXPECT_FALSE(verifyMinisign(publicKey(), sig, "data")) << sig;
}

TEST_F(MinisignVerify, PublicKeyFromFileOrBareLine) {
  const auto file = readFile(dir.path() / "a" / "key.pub");
  // A minisign public key is 42 bytes (2 for the algorithm, 8 for the id, 32 for the key), which
  // is 56 base64 characters; the count also leaves out the line's newline.
  const auto line = file.substr(file.find('\n') + 1, 56);
  auto fromFile = parseMinisignPublicKey(key.pubkeySetting());
  auto fromLine = parseMinisignPublicKey(line);
  ASSERT_TRUE(fromFile);
  ASSERT_TRUE(fromLine) << fromLine.error().message;
  EXPECT_EQ(fromFile->key, fromLine->key);
  EXPECT_EQ(fromFile->keyId, fromLine->keyId);
  EXPECT_FALSE(parseMinisignPublicKey(""));
  EXPECT_FALSE(parseMinisignPublicKey(base64("untrusted comment: x\nnot a key\n")));
  EXPECT_FALSE(parseMinisignPublicKey(base64("untrusted comment: x\n" + base64("Ed123") + "\n")));
}

// The shipped dev profile's key parses (152 characters of base64 of a key file).
TEST(MinisignPublicKeyText, ParsesAShippedStyleKey) {
  auto key = parseMinisignPublicKey(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTMxNzM4M0MxMUQ3QTE2OQpSV1Jwb2RjUlBEZ1hVMFFGRUtNWF"
      "RBNkl"
      "ydXN1aXNjd0tuSEZmdUJXMVM0Tkh3dG1PYTZ3UXdVVQo=");
  ASSERT_TRUE(key) << key.error().message;
  // Key ids are written in the file little-endian; the comment shows them big-endian.
  EXPECT_EQ(key->keyId[0], 0x69);
  EXPECT_EQ(key->keyId[7], 0x53);
}

}  // namespace
}  // namespace vl::update
