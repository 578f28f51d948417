/*
 * Implements the transport encoding. Seal pads the text to whole AES blocks, encrypts it with
 * AES-256-CBC through the platform layer and writes the bytes as Base64. Unseal walks the same
 * steps backwards and checks each stage's output before passing it on, so malformed input stops
 * with an error from that stage. The Base64 and unpadding routines also work on their own.
 */
#include "updates/cipher.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/crypto.h"

namespace kv::updates {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a character of the standard alphabet, or -1.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string pkcs7Pad(std::string_view data) {
  // Always adds between 1 and 16 bytes: 20 bytes get 12 bytes of value 12, and 32 bytes get a
  // whole extra block of sixteen 16s. This way Pkcs7Unpad can always read the count from the last
  // byte.
  const size_t pad = kAesBlockSize - data.size() % kAesBlockSize;
  std::string out(data);
  out.append(pad, static_cast<char>(pad));
  return out;
}

}  // namespace

std::string EncodeBase64(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (size_t i = 0; i < data.size(); i += 3) {
    // Each step packs up to three bytes into a 24-bit group, zero-filled past the end, and emits
    // n+1 characters with '=' for the rest. For example, two final bytes give three characters and
    // one '='.
    const size_t n = std::min<size_t>(3, data.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
    }
    for (size_t k = 0; k < 4; ++k) {
      out += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

Result<std::string> DecodeBase64(std::string_view text) {
  auto illegal = [](size_t at) { return Fail(fmt::format("illegal base64 data at input byte {}", at)); };
  size_t padding = 0;
  // The first pass only validates. '=' is accepted as the last character, or as the second-to-last
  // when another '=' follows it. Anywhere else it fails at its byte offset, just like any
  // character outside the alphabet.
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t fromEnd = text.size() - i;
    if (text[i] == '=' && fromEnd <= 2 && (fromEnd == 1 || text[i + 1] == '=')) {
      ++padding;
    } else if (base64Value(text[i]) < 0) {
      return illegal(i);
    }
  }
  // The length check runs after the character check, so a bad character is reported first. A short
  // tail is reported at the start of its incomplete group, e.g. 6 characters at byte 4.
  if (text.size() % 4 != 0) return illegal(text.size() / 4 * 4);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Padding characters count as zero bits here. The resize below drops the bytes they produce,
      // one per '='.
      group = (group << 6) | static_cast<uint32_t>(std::max(0, base64Value(text[i + k])));
    }
    for (size_t k = 0; k < 3; ++k) out += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
  }
  out.resize(out.size() - padding);
  return out;
}

Result<std::string> Pkcs7Unpad(std::string_view data, size_t blockSize) {
  if (data.empty() || data.size() % blockSize != 0) return Fail("invalid pkcs7 data length");
  const auto pad = static_cast<unsigned char>(data.back());
  // The last byte gives the pad length, which must lie in 1..blockSize, and every one of those
  // trailing bytes must equal it.
  if (pad == 0 || pad > blockSize || pad > data.size()) return Fail("invalid pkcs7 padding");
  for (size_t i = data.size() - pad; i < data.size(); ++i) {
    if (static_cast<unsigned char>(data[i]) != pad) return Fail("invalid pkcs7 padding bytes");
  }
  return std::string(data.substr(0, data.size() - pad));
}

Result<std::string> Seal(std::string_view plain, const AesKey& key, const AesIV& iv) {
  auto cipherText = platform::Aes256Cbc(platform::CipherDirection::Encrypt, pkcs7Pad(plain), key, iv);
  if (!cipherText) return cipherText;
  return EncodeBase64(*cipherText);
}

Result<std::string> Unseal(std::string_view sealed, const AesKey& key, const AesIV& iv) {
  auto cipherText = DecodeBase64(sealed);
  if (!cipherText) return cipherText;
  // CBC works on whole blocks, so an empty or ragged ciphertext is rejected before decryption is
  // attempted.
  if (cipherText->empty() || cipherText->size() % kAesBlockSize != 0) return Fail("invalid aes cbc ciphertext length");
  auto padded = platform::Aes256Cbc(platform::CipherDirection::Decrypt, *cipherText, key, iv);
  if (!padded) return padded;
  return Pkcs7Unpad(*padded, kAesBlockSize);
}

}  // namespace kv::updates
