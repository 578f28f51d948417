/*
 * Wraps OpenSSL's EVP interface for SHA-256 hashing and raw AES-256-CBC in either direction.
 * Aes256Cbc turns padding off, so input and output are whole blocks and any padding is the
 * caller's to add or strip.
 */
#include "platform/crypto.h"

#include <memory>

#include <openssl/evp.h>

namespace kv::platform {
namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

Sha256Digest Sha256(std::string_view data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

Result<std::string> Aes256Cbc(CipherDirection direction, std::string_view input,
                              std::span<const uint8_t, kAes256KeySize> key,
                              std::span<const uint8_t, kAesBlockSize> iv) {
  // With padding off, input that is not whole blocks is refused before OpenSSL sees it; empty
  // input returns empty output without creating a context.
  if (input.size() % kAesBlockSize != 0) return Fail("aes cbc input is not a whole number of blocks");
  if (input.empty()) return std::string();
  const bool encrypt = direction == CipherDirection::Encrypt;
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), EVP_aes_256_cbc(), key.data(), iv.data(), encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return Fail("aes cbc setup failed");
  }
  // One spare block of room for EVP_CipherFinal_ex; with padding off it writes nothing, e.g. a
  // 32-byte input gives written 32 and last 0, and the string is trimmed back to 32.
  std::string out(input.size() + kAesBlockSize, '\0');
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), outBytes + written, &last) != 1) {
    return Fail(encrypt ? "aes cbc encryption failed" : "aes cbc decryption failed");
  }
  out.resize(static_cast<size_t>(written + last));
  return out;
}

}  // namespace kv::platform
