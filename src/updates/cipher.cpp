#include "updates/cipher.h"

#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace kv::updates {
namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

// One pass of AES-256-CBC over the input. Encryption pads with PKCS #7;
// decryption leaves the padding for Pkcs7Unpad to check.
Result<std::string> runCipher(bool encrypt, std::string_view input, const AesKey& key, const AesIV& iv) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), EVP_aes_256_cbc(), key.data(), iv.data(), encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), encrypt ? 1 : 0) != 1) {
    return Fail("aes cbc setup failed");
  }
  std::string out(input.size() + kAesBlockSize, '\0');
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(ctx.get(), bytes(out), &written, bytes(input), static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), bytes(out) + written, &last) != 1) {
    return Fail(encrypt ? "aes cbc encryption failed" : "aes cbc decryption failed");
  }
  out.resize(static_cast<size_t>(written + last));
  return out;
}

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string EncodeBase64(std::string_view data) {
  std::string out((data.size() + 2) / 3 * 4 + 1, '\0');
  const int n = EVP_EncodeBlock(bytes(out), bytes(data), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> DecodeBase64(std::string_view text) {
  auto illegal = [](size_t at) { return Fail(fmt::format("illegal base64 data at input byte {}", at)); };
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t fromEnd = text.size() - i;
    if (text[i] == '=' && fromEnd <= 2 && (fromEnd == 1 || text[i + 1] == '=')) {
      ++padding;
    } else if (!isBase64Char(text[i])) {
      return illegal(i);
    }
  }
  if (text.size() % 4 != 0) return illegal(text.size() / 4 * 4);
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(bytes(out), bytes(text), static_cast<int>(text.size()));
  if (n < 0) return illegal(0);
  // The decoder counts the padding as zero bytes.
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

Result<std::string> Pkcs7Unpad(std::string_view data, size_t blockSize) {
  if (data.empty() || data.size() % blockSize != 0) return Fail("invalid pkcs7 data length");
  const auto pad = static_cast<unsigned char>(data.back());
  if (pad == 0 || pad > blockSize || pad > data.size()) return Fail("invalid pkcs7 padding");
  for (size_t i = data.size() - pad; i < data.size(); ++i) {
    if (static_cast<unsigned char>(data[i]) != pad) return Fail("invalid pkcs7 padding bytes");
  }
  return std::string(data.substr(0, data.size() - pad));
}

Result<std::string> Seal(std::string_view plain, const AesKey& key, const AesIV& iv) {
  auto cipherText = runCipher(true, plain, key, iv);
  if (!cipherText) return cipherText;
  return EncodeBase64(*cipherText);
}

Result<std::string> Unseal(std::string_view sealed, const AesKey& key, const AesIV& iv) {
  auto cipherText = DecodeBase64(sealed);
  if (!cipherText) return cipherText;
  if (cipherText->empty() || cipherText->size() % kAesBlockSize != 0) return Fail("invalid aes cbc ciphertext length");
  auto padded = runCipher(false, *cipherText, key, iv);
  if (!padded) return padded;
  return Pkcs7Unpad(*padded, kAesBlockSize);
}

}  // namespace kv::updates
