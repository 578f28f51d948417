/*
 * Tests the embedded front-end files. FindAsset maps a URL path to an Asset holding its canonical
 * path, MIME type and bytes, and returns null for anything else. AllAssets lists every embedded
 * file. The tests check the served types, check that each local href/src in the page resolves,
 * check that near-miss paths find nothing, and check that the embedded set equals the build output
 * byte for byte, sorted by path.
 */
#include "assets/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace kv::assets {
namespace {

using ::testing::IsSupersetOf;
using ::testing::StartsWith;

// Binary mode keeps line endings as written, so the comparison with embedded bytes is exact. A
// file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FindAssetTest, ServesThePageItsBundleAndBothStyleSheetsWithTheirTypes) {
  struct Case {
    std::string_view urlPath;
    std::string_view path;
    std::string_view mime;
  };
  // "/" resolves to the "/index.html" asset; every other URL path maps to itself.
  const Case cases[] = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/index.html", "/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/base.css", "/assets/base.css", "text/css; charset=utf-8"},
      {"/assets/app.css", "/assets/app.css", "text/css; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urlPath);
    const Asset* asset = FindAsset(c.urlPath);
    // ASSERT ends the test here, so a null result is never dereferenced below.
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, c.path);
    EXPECT_EQ(asset->mime, c.mime);
    EXPECT_FALSE(asset->data.empty());
  }
  // The root must serve the HTML page itself, not just some non-empty asset.
  EXPECT_THAT(std::string(FindAsset("/")->data), StartsWith("<!doctype html>"));
}

TEST(FindAssetTest, EveryFileThePageReferencesIsEmbedded) {
  const std::string page(FindAsset("/")->data);
  std::vector<std::string> references;
  for (const std::string_view attribute : {"href=\"./", "src=\"./"}) {
    // The search restarts one past each match, so every occurrence is found once. For
    // src="./assets/app.js", begin lands after "./", the text up to the closing quote is
    // "assets/app.js", and "/assets/app.js" is stored.
    for (auto at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
      const auto begin = at + attribute.size();
      references.push_back("/" + page.substr(begin, page.find('"', begin) - begin));
    }
  }
  // IsSupersetOf allows the page to reference more files than these three. The page is printed on
  // failure.
  EXPECT_THAT(references, IsSupersetOf({"/assets/app.js", "/assets/base.css", "/assets/app.css"})) << page;
  for (const std::string& path : references) {
    // Every reference, including any beyond the three required ones, must be embedded.
    EXPECT_NE(FindAsset(path), nullptr) << path;
  }
}

TEST(FindAssetTest, FindsNothingOutsideTheEmbeddedFiles) {
  // Each entry differs from an embedded path only by a missing or extra slash, case, dot segments
  // or percent-encoding. Lookup is exact: no normalising or decoding.
  const std::string_view paths[] = {
      "",
      "index.html",
      "/missing.js",
      "/assets",
      "/assets/",
      "/assets/app.js/",
      "/INDEX.HTML",
      "/../x",
      "//etc/passwd",
      "/assets/../index.html",
      "/./index.html",
      "//index.html",
      "/assets%2Fapp.js",
      "/%2e%2e/x",
  };
  for (const std::string_view path : paths) {
    EXPECT_EQ(FindAsset(path), nullptr) << path;
  }
}

// Byte for byte what the front end's build wrote; nothing more, nothing less.
TEST(AllAssetsTest, MatchesTheBuiltBundleExactly) {
  // KV_FRONTEND_DIST is a macro naming the build's output directory.
  const std::filesystem::path dist = KV_FRONTEND_DIST;
  std::map<std::string, std::string> built;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file()) {
      // Keys are built the way asset paths look: "/" plus the path relative to dist with forward
      // slashes, so dist/assets/app.js becomes "/assets/app.js".
      built["/" + entry.path().lexically_relative(dist).generic_string()] = ReadFile(entry.path());
    }
  }
  // Without this check, an empty or missing directory would make every later comparison pass
  // vacuously.
  ASSERT_FALSE(built.empty()) << dist;

  std::map<std::string, std::string> embedded;
  std::string previous;
  for (const Asset& asset : AllAssets()) {
    // A strict less-than against the previous path catches both disorder and duplicates. The empty
    // starting string sorts before any "/..." path.
    EXPECT_LT(previous, asset.path) << "not sorted or duplicated";
    previous = asset.path;
    embedded[std::string(asset.path)] = std::string(asset.data);
  }
  // Equal sizes plus every built path being present means the two sets are the same.
  EXPECT_EQ(embedded.size(), built.size());
  for (const auto& [path, bytes] : built) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(embedded.contains(path));
    // A plain == keeps possibly large file contents out of the failure message; only the sizes are
    // printed.
    EXPECT_TRUE(embedded[path] == bytes)
        << "embedded " << embedded[path].size() << " bytes, built " << bytes.size();
  }
  // The dictionaries put UTF-8 into the bundle: bytes above 0x7f took the
  // generator's other path and came through too.
  EXPECT_TRUE(std::ranges::any_of(embedded["/assets/app.js"],
                                  [](char c) { return static_cast<unsigned char>(c) > 0x7f; }));
}

}  // namespace
}  // namespace kv::assets
