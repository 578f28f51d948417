/*
 * Finds an embedded file by an exact, linear search of AllAssets, after turning "/" into the page.
 */
#include "assets/assets.h"

#include <algorithm>

namespace kv::assets {

const Asset* FindAsset(std::string_view urlPath) {
  if (urlPath == "/") {
    urlPath = "/index.html";
  }
  const auto assets = AllAssets();
  const auto it = std::ranges::find(assets, urlPath, &Asset::path);
  return it == assets.end() ? nullptr : &*it;
}

}  // namespace kv::assets
