// The crypto primitives against published vectors: OpenSSL on Linux, BCrypt
// on Windows (the cross build runs this same file under Wine).
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kv::platform {
namespace {

// Turns each pair of hex digits into one byte; an odd last digit is dropped, since the loop needs
// two characters left.
std::string fromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Hex into a fixed-size array for the key and IV; the array is value-initialised before the bytes
// are copied in.
template <size_t N>
std::array<uint8_t, N> bytesFromHex(std::string_view hex) {
  const std::string raw = fromHex(hex);
  std::array<uint8_t, N> out{};
  std::copy(raw.begin(), raw.end(), out.begin());
  return out;
}

// Lower-case hex, high nibble first, so digests compare as text.
std::string toHex(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

// The million-byte input makes the hash run over many blocks, not just one final block. Failures
// print only the first 20 input characters.
TEST(CryptoTest, Sha256MatchesTheStandardVectors) {
  const struct {
    std::string input;
    std::string_view digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(toHex(Sha256(c.input)), c.digest) << c.input.substr(0, 20);
}

// NIST SP 800-38A, F.2.5 / F.2.6: CBC-AES256, four blocks.
constexpr std::string_view kKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr std::string_view kIV = "000102030405060708090a0b0c0d0e0f";
// Four 16-byte blocks; kCipher is the expected result of encrypting them with kKey and kIV.
constexpr std::string_view kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr std::string_view kCipher =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";

// Encryption and decryption are each checked against the fixed vector, so neither direction is
// only checked against the other.
TEST(CryptoTest, Aes256CbcMatchesTheNistVectorBothWays) {
  const auto key = bytesFromHex<kAes256KeySize>(kKey);
  const auto iv = bytesFromHex<kAesBlockSize>(kIV);
  auto sealed = Aes256Cbc(CipherDirection::Encrypt, fromHex(kPlain), key, iv);
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message;
  EXPECT_EQ(*sealed, fromHex(kCipher));
  auto opened = Aes256Cbc(CipherDirection::Decrypt, fromHex(kCipher), key, iv);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  EXPECT_EQ(*opened, fromHex(kPlain));
  // The same key object twice in a row: the chaining value must not carry over.
  EXPECT_EQ(Aes256Cbc(CipherDirection::Encrypt, fromHex(kPlain), key, iv).value_or(""), *sealed);
}

// 17 bytes is one block plus one byte, refused in both directions with the same message. Empty
// input is zero whole blocks and encrypts to an empty string.
TEST(CryptoTest, Aes256CbcRefusesAPartialBlock) {
  const auto key = bytesFromHex<kAes256KeySize>(kKey);
  const auto iv = bytesFromHex<kAesBlockSize>(kIV);
  for (auto direction : {CipherDirection::Encrypt, CipherDirection::Decrypt}) {
    auto result = Aes256Cbc(direction, std::string(17, 'x'), key, iv);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "aes cbc input is not a whole number of blocks");
  }
  EXPECT_EQ(Aes256Cbc(CipherDirection::Encrypt, "", key, iv), std::string());
}

}  // namespace
}  // namespace kv::platform
