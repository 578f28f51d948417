/*
 * Makes and caches Brotli forms of embedded assets, and reads Accept-Encoding headers. Each path
 * is compressed once under a mutex, and a failed or unhelpful result is kept as an empty optional
 * so it is never retried. AcceptsBrotli decides from the first "br" entry alone.
 */
#include "devserver/compressed_assets.h"

#include <cctype>
#include <cstdint>

#include <brotli/encode.h>

namespace kv::devserver {
namespace {

// Near the best ratio at a fraction of the time of the maximum quality.
constexpr int kQuality = 9;

std::optional<std::string> compress(std::string_view data) {
  // A zero size bound makes this give up, and the result is kept only when strictly smaller than
  // the input, so empty input always yields nothing.
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  size_t size = out.size();
  if (out.empty() || BrotliEncoderCompress(kQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                                           reinterpret_cast<const uint8_t*>(data.data()), &size,
                                           reinterpret_cast<uint8_t*>(out.data())) != BROTLI_TRUE ||
      size >= data.size()) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

const std::string* CompressedAssets::Brotli(const assets::Asset& asset) {
  // The lock is held while compressing, so concurrent first requests for one asset compress it
  // once; returned pointers stay valid because map entries are never erased here.
  std::lock_guard lock(mu_);
  auto it = made_.find(asset.path);
  if (it == made_.end()) it = made_.emplace(asset.path, compress(asset.data)).first;
  return it->second ? &*it->second : nullptr;
}

bool AcceptsBrotli(std::string_view acceptEncoding) {
  while (!acceptEncoding.empty()) {
    const size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    const size_t semicolon = item.find(';');
    if (trimmed(item.substr(0, semicolon)) != "br") continue;
    if (semicolon == std::string_view::npos) return true;
    // "br;q=0.5" accepts because '5' is neither a zero nor a dot, and a later "br" entry is never
    // looked at.
    const std::string_view weight = trimmed(item.substr(semicolon + 1));
    // "q=0", "q=0.0", "q=0.000": refused; any other weight accepts.
    return !(weight.starts_with("q=0") && weight.find_first_not_of("0.", 2) == std::string_view::npos);
  }
  return false;
}

}  // namespace kv::devserver
