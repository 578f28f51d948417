/*
 * Checks AES-256-CBC sealing with PKCS#7 padding and standard padded Base64 against vectors made
 * with openssl. It also checks the exact error messages for replies that are not Base64, are not
 * whole blocks, or carry bad padding.
 */
#include "updates/cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kv::updates {
namespace {

// Vectors made with the openssl command line:
//   printf '<plain>' | openssl enc -aes-256-cbc -K <hex key> -iv <hex iv> [-nopad] -base64 -A
// with the key "0123456789abcdef0123456789abcdef" and the IV "fedcba9876543210".
AesKey testKey() {
  // The key bytes are the 32 ASCII characters themselves, copied into a zeroed array.
  AesKey key{};
  const std::string_view text = "0123456789abcdef0123456789abcdef";
  std::copy(text.begin(), text.end(), key.begin());
  return key;
}

// The IV is likewise the 16 ASCII characters, one AES block.
AesIV testIV() {
  AesIV iv{};
  const std::string_view text = "fedcba9876543210";
  std::copy(text.begin(), text.end(), iv.begin());
  return iv;
}

constexpr std::string_view kRecord =
    R"({"app_name":"Kelvarine","event":"app_open","platform":"windows","version":"v1.1.7"})";
constexpr std::string_view kSealedRecord =
    "bep+J9jar6/6OUIvvJIvTNgkUsaNGe4dRgR4FoU1JD6dZ0opUtyB4aPYIiqbj35md6VsIZzw51KjqJYcvJ3TEp8Gv75PGyrq430xjJnW3MGNrrjFfr/"
    "iuuSTENhq2yBR";

TEST(CipherTest, MatchesTheReferenceImplementationBothWays) {
  auto sealed = Seal(kRecord, testKey(), testIV());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message;
  EXPECT_EQ(*sealed, kSealedRecord);

  auto opened = Unseal(kSealedRecord, testKey(), testIV());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(*opened, kRecord);
  // A 24-character reply is 16 bytes, one block, and must open on its own.
  EXPECT_EQ(Unseal("2rprxRQ9u/K8L+kqgVXE+w==", testKey(), testIV()), "ok");
}

// 64 bytes fill four blocks exactly, so PKCS#7 adds a whole fifth block: 64 + 16 = 80; empty input
// likewise seals to one block of 16.
TEST(CipherTest, PadsAWholeBlockWhenTheTextFillsItsBlocks) {
  const std::string plain(64, 'x');
  auto sealed = Seal(plain, testKey(), testIV());
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(DecodeBase64(*sealed)->size(), 80u);
  EXPECT_EQ(Unseal(*sealed, testKey(), testIV()), plain);

  EXPECT_EQ(DecodeBase64(*Seal("", testKey(), testIV()))->size(), 16u);
}

// Base64 errors name the first bad byte: the space at 7, the short final group at its start 20,
// and the misplaced '=' at 18; length is checked before padding.
TEST(CipherTest, RefusesRepliesThatDoNotOpen) {
  const struct {
    std::string_view sealed;
    std::string_view error;
  } cases[] = {
      {"Service Unavailable", "illegal base64 data at input byte 7"},
      {"2rprxRQ9u/K8L+kqgVXE+w=", "illegal base64 data at input byte 20"},
      {"2rprxRQ9u/K8L+kqgV=E+w==", "illegal base64 data at input byte 18"},
      {"b2s=", "invalid aes cbc ciphertext length"},  // "ok": not a whole block
      {"DeI7Zh+P9u+ufryhIwEGmw==", "invalid pkcs7 padding"},        // last byte 0x11
      {"4UkEK3gybhPtlx2/D8lOEg==", "invalid pkcs7 padding bytes"},  // ends 01 03 03
  };
  for (const auto& c : cases) {
    auto opened = Unseal(c.sealed, testKey(), testIV());
    ASSERT_FALSE(opened.has_value()) << c.sealed;
    EXPECT_EQ(opened.error().message, c.error) << c.sealed;
  }
}

// The standard alphabet uses '+' and '/', and input whose length is not a multiple of four is
// refused.
TEST(CipherTest, Base64IsStandardWithPadding) {
  EXPECT_EQ(EncodeBase64("\xfb\xff"), "+/8=");
  EXPECT_EQ(EncodeBase64("ab"), "YWI=");
  EXPECT_EQ(DecodeBase64("YWI="), "ab");
  EXPECT_EQ(DecodeBase64("YQ=="), "a");
  EXPECT_EQ(DecodeBase64(""), "");
  EXPECT_FALSE(DecodeBase64("YW-=").has_value()) << "the URL alphabet is not standard";
  EXPECT_FALSE(DecodeBase64("YWI").has_value()) << "padding is required";
}

// With block size 16 the data must be a nonzero multiple of 16, the last byte must be 1 to 16, and
// every pad byte must equal it.
TEST(CipherTest, Pkcs7UnpadChecksLengthAndPadding) {
  const struct {
    std::string data;
    std::string_view error;
  } cases[] = {
      {"", "invalid pkcs7 data length"},
      {std::string(15, '\x01'), "invalid pkcs7 data length"},
      {std::string(15, 'a') + '\0', "invalid pkcs7 padding"},
      {std::string(15, 'a') + '\x11', "invalid pkcs7 padding"},
      {std::string(14, 'a') + "\x01\x02", "invalid pkcs7 padding bytes"},
  };
  for (const auto& c : cases) {
    auto unpadded = Pkcs7Unpad(c.data, 16);
    ASSERT_FALSE(unpadded.has_value()) << c.error;
    EXPECT_EQ(unpadded.error().message, c.error);
  }
  // A full block of 0x10 unpads to nothing, and a trailing 0x01 strips one byte.
  EXPECT_EQ(Pkcs7Unpad(std::string(16, '\x10'), 16), "");
  EXPECT_EQ(Pkcs7Unpad(std::string(15, 'a') + '\x01', 16), std::string(15, 'a'));
}

}  // namespace
}  // namespace kv::updates
