/*
 * Makes the access token from 32 random bytes written as hex, and compares a presented token
 * against it in constant time.
 */
#include "devserver/token.h"

#include <array>
#include <cstdint>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace kv::devserver {

Result<std::string> NewToken() {
  std::array<unsigned char, 32> bytes{};
  // RAND_bytes signals success only with 1; anything else ends in an error instead of a token.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return Fail(std::string("devserver: no random bytes for the token"));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    // High nibble first: byte 0xA7 gives "a7".
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0x0F]);
  }
  return token;
}

bool TokenMatches(std::string_view expected, std::string_view given) {
  // An empty expected token never matches, not even an empty given one.
  if (expected.empty() || given.size() != expected.size()) return false;
  return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace kv::devserver
