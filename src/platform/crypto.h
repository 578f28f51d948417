#pragma once
// The hash and cipher primitives the portable code needs, from the desktop's
// own crypto library (OpenSSL on Linux, BCrypt on Windows).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kv::platform {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::string_view data);

inline constexpr size_t kAes256KeySize = 32;
inline constexpr size_t kAesBlockSize = 16;

enum class CipherDirection { Encrypt, Decrypt };

// AES-256-CBC over whole blocks, without padding: the caller pads before
// encrypting and checks the padding after decrypting. An input that is not a
// whole number of blocks is an error.
Result<std::string> Aes256Cbc(CipherDirection direction, std::string_view input,
                              std::span<const uint8_t, kAes256KeySize> key,
                              std::span<const uint8_t, kAesBlockSize> iv);

}  // namespace kv::platform
