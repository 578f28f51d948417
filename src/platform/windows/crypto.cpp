/*
 * Implements the platform hash and block-cipher functions on Windows CNG (BCrypt). The SHA-256 and
 * AES-CBC algorithm providers are opened lazily, once per process, and kept for the process's
 * lifetime. Each call creates its own hash or key object, which HashHandle or KeyHandle destroys
 * on every return path. Aes256Cbc reports failures as errors that carry the NTSTATUS code.
 */
#include "platform/crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <fmt/format.h>

namespace kv::platform {
namespace {

// Providers are opened once and shared: BCrypt allows their use from
// several threads, and opening one is the expensive step.
BCRYPT_ALG_HANDLE openProvider(LPCWSTR algorithm) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  // On failure the handle is null, and callers check for null before using it.
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) return nullptr;
  return handle;
}

BCRYPT_ALG_HANDLE sha256Provider() {
  static const BCRYPT_ALG_HANDLE provider = openProvider(BCRYPT_SHA256_ALGORITHM);
  return provider;
}

BCRYPT_ALG_HANDLE aesCbcProvider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = openProvider(BCRYPT_AES_ALGORITHM);
    // BCRYPT_CHAINING_MODE takes the mode's name as a wide string; the size passed includes its
    // terminator.
    auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC));
    if (handle && !BCRYPT_SUCCESS(BCryptSetProperty(handle, BCRYPT_CHAINING_MODE, mode,
                                                    sizeof(BCRYPT_CHAIN_MODE_CBC), 0))) {
      BCryptCloseAlgorithmProvider(handle, 0);
      // The static then stays null, so every later Aes256Cbc call fails with the same error and
      // never retries.
      return BCRYPT_ALG_HANDLE{nullptr};
    }
    return handle;
  }();
  return provider;
}

// BCrypt takes non-const PUCHAR parameters, so the const is cast away to match the signature.
PUCHAR bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }

struct KeyHandle {
  BCRYPT_KEY_HANDLE handle = nullptr;
  ~KeyHandle() {
    if (handle) BCryptDestroyKey(handle);
  }
};

struct HashHandle {
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~HashHandle() {
    if (handle) BCryptDestroyHash(handle);
  }
};

}  // namespace

Sha256Digest Sha256(std::string_view data) {
  Sha256Digest digest{};
  HashHandle hash;
  // Fails only without the system's SHA-256 provider; the digest then stays zero.
  if (sha256Provider() && BCRYPT_SUCCESS(BCryptCreateHash(sha256Provider(), &hash.handle, nullptr, 0, nullptr, 0, 0)) &&
      BCRYPT_SUCCESS(BCryptHashData(hash.handle, bytes(data), static_cast<ULONG>(data.size()), 0))) {
    BCryptFinishHash(hash.handle, digest.data(), static_cast<ULONG>(digest.size()), 0);
  }
  return digest;
}

Result<std::string> Aes256Cbc(CipherDirection direction, std::string_view input,
                              std::span<const uint8_t, kAes256KeySize> key,
                              std::span<const uint8_t, kAesBlockSize> iv) {
  // No padding flag is passed, so the input must already be whole AES blocks of 16 bytes: 32 bytes
  // pass, 33 fail.
  if (input.size() % kAesBlockSize != 0) return Fail("aes cbc input is not a whole number of blocks");
  // Empty input returns before the provider is touched, so it succeeds even when no provider
  // exists.
  if (input.empty()) return std::string();
  const bool encrypt = direction == CipherDirection::Encrypt;
  if (!aesCbcProvider()) return Fail("aes cbc setup failed (no AES provider)");
  KeyHandle keyHandle;
  NTSTATUS status = BCryptGenerateSymmetricKey(aesCbcProvider(), &keyHandle.handle, nullptr, 0,
                                               const_cast<PUCHAR>(key.data()), static_cast<ULONG>(key.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return Fail(fmt::format("aes cbc setup failed (status {:#x})", static_cast<ULONG>(status)));
  // BCrypt updates the IV buffer in place.
  std::array<uint8_t, kAesBlockSize> chain{};
  // Working on a copy leaves the caller's const iv untouched.
  std::copy(iv.begin(), iv.end(), chain.begin());
  std::string out(input.size(), '\0');
  ULONG written = 0;
  // BCryptEncrypt and BCryptDecrypt share one signature, so a single call serves both directions.
  const auto run = encrypt ? BCryptEncrypt : BCryptDecrypt;
  status = run(keyHandle.handle, bytes(input), static_cast<ULONG>(input.size()), nullptr, chain.data(),
               static_cast<ULONG>(chain.size()), reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
               &written, 0);
  if (!BCRYPT_SUCCESS(status)) {
    return Fail(fmt::format("{} failed (status {:#x})", encrypt ? "aes cbc encryption" : "aes cbc decryption",
                            static_cast<ULONG>(status)));
  }
  // The output is trimmed to the byte count BCrypt reports as written.
  out.resize(written);
  return out;
}

}  // namespace kv::platform
