#pragma once

#include <span>
#include <string_view>

// The built front end (one page, its script bundle and style sheets), embedded
// in the executable so that the devserver and the desktop shells serve it
// without reading the file system.
namespace kv::assets {

struct Asset {
  std::string_view path;  // URL path: "/index.html", "/assets/app.js"
  std::string_view mime;  // Content-Type value: "text/css; charset=utf-8"
  std::string_view data;  // the file's bytes
};

// Every embedded file, sorted by path.
std::span<const Asset> AllAssets();

// The file served at the path of a request URL (without query or fragment);
// "/" is the page, "/index.html". Paths match exactly, so dot segments, doubled
// slashes and percent-encoded names find nothing. nullptr when nothing matches.
const Asset* FindAsset(std::string_view urlPath);

}  // namespace kv::assets
