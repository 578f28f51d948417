#pragma once
// Brotli forms of the embedded front end, each made once on first use: the
// script bundle is large, and compressing it for every request cost about a
// second per page load.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "assets/assets.h"

namespace kv::devserver {

class CompressedAssets {
 public:
  // The asset's bytes compressed with Brotli; nullptr when that does not make
  // them smaller. The text lives as long as this object.
  const std::string* Brotli(const assets::Asset& asset);

 private:
  std::mutex mu_;
  std::map<std::string_view, std::optional<std::string>> made_;
};

// True when an Accept-Encoding header value lists "br" with a non-zero weight.
bool AcceptsBrotli(std::string_view acceptEncoding);

}  // namespace kv::devserver
