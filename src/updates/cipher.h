#pragma once
// The transport cipher shared with the usage-event service: AES-256 in CBC
// mode with PKCS #7 padding, carried as standard Base64 with padding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kv::updates {

inline constexpr size_t kAesBlockSize = 16;
using AesKey = std::array<uint8_t, 32>;
using AesIV = std::array<uint8_t, kAesBlockSize>;

// Pads, encrypts and encodes the plain text.
Result<std::string> Seal(std::string_view plain, const AesKey& key, const AesIV& iv);
// Decodes, decrypts and unpads a sealed text.
Result<std::string> Unseal(std::string_view sealed, const AesKey& key, const AesIV& iv);

std::string EncodeBase64(std::string_view bytes);
// Strict: only the standard alphabet, whole groups of four, padding only at
// the end.
Result<std::string> DecodeBase64(std::string_view text);

// The data without its PKCS #7 padding.
Result<std::string> Pkcs7Unpad(std::string_view data, size_t blockSize);

}  // namespace kv::updates
