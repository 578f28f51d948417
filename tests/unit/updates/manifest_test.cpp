/*
 * Checks that ParseManifest maps the update manifest's known JSON keys onto fields, treats absent
 * or null keys as empty, and refuses input of the wrong shape. A refusal carries a message that
 * names the offending key path without the JSON library's exception text. It also checks that an
 * UpdateInfo serialises with a fixed key order and drops the changelogs key while that map is
 * empty.
 */
#include "updates/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

namespace kv::updates {
namespace {

using ::testing::HasSubstr;

// Unknown keys such as "extra" are skipped, string values keep their spaces (" fixes "), and a
// non-ASCII changelog comes through as the same UTF-8.
TEST(ParseManifestTest, ReadsEveryKnownKeyAndIgnoresOthers) {
  auto m = ParseManifest(R"({
    "version": "v1.2.0", "tag": "release-1.2.0", "published_at": "2026-12-01T08:00:00Z",
    "changelog": " fixes ", "changelogs": {"en-US": "Fixes", "zh-CN": "修复"},
    "downloads": {"windows": "https://dl.example/k.exe", "win": ""},
    "extra": [1, 2, 3]
  })");
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->version, "v1.2.0");
  EXPECT_EQ(m->tag, "release-1.2.0");
  EXPECT_EQ(m->publishedAt, "2026-12-01T08:00:00Z");
  EXPECT_EQ(m->changelog, " fixes ");
  EXPECT_EQ(m->changelogs, (std::map<std::string, std::string>{{"en-US", "Fixes"}, {"zh-CN", "修复"}}));
  EXPECT_EQ(m->downloads.at("windows"), "https://dl.example/k.exe");
}

// A null value counts the same as a missing key, both for strings and for maps.
TEST(ParseManifestTest, AbsentAndNullKeysAreEmpty) {
  auto m = ParseManifest(R"({"version": "1.0", "changelog": null, "downloads": null})");
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(m->changelog, "");
  EXPECT_TRUE(m->downloads.empty());
  EXPECT_TRUE(m->changelogs.empty());
}

// Errors are matched by substring so the parser's position details may vary; a nested key is named
// as a path, such as "changelogs"."en-US".
TEST(ParseManifestTest, RefusesTextsThatAreNotTheManifestsShape) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"", "unexpected end of input"},
      {"<html>not found</html>", "syntax error"},
      {R"({"version": "1.0"} trailing)", "syntax error"},
      {R"(["1.0"])", "expected object, got array"},
      {"null", "expected object, got null"},
      {R"({"version": 1.2})", R"("version": expected string, got number)"},
      {R"({"version": "1", "downloads": ["x"]})", R"("downloads": expected object, got array)"},
      {R"({"version": "1", "changelogs": {"en-US": 5}})", R"("changelogs"."en-US": expected string, got number)"},
  };
  for (const auto& c : cases) {
    auto m = ParseManifest(c.text);
    ASSERT_FALSE(m.has_value()) << c.text;
    EXPECT_THAT(m.error().message, HasSubstr(c.error)) << c.text;
    // Neither the library's exception tag nor its "last read" context may reach the message.
    EXPECT_THAT(m.error().message, ::testing::Not(HasSubstr("[json.exception"))) << c.text;
    EXPECT_THAT(m.error().message, ::testing::Not(HasSubstr("last read"))) << c.text;
  }
}

// The expected text follows field order, not alphabetical order, so shell::Json keeps insertion
// order here; the empty changelogs map is left out entirely.
TEST(UpdateInfoTest, WritesKeysInOrderAndLeavesOutEmptyChangelogs) {
  UpdateInfo info{.currentVersion = "1.1.7",
                  .latestVersion = "1.2.0",
                  .updateAvailable = true,
                  .changelog = "Fixes",
                  .changelogs = {},
                  .publishedAt = "2026-12-01",
                  .downloadURL = "https://dl.example/k.exe",
                  .releasePageURL = "https://kelvarine.example/",
                  .platform = "windows"};
  EXPECT_EQ(shell::Json(info).dump(),
            R"({"currentVersion":"1.1.7","latestVersion":"1.2.0","updateAvailable":true,"changelog":"Fixes",)"
            R"("publishedAt":"2026-12-01","downloadURL":"https://dl.example/k.exe",)"
            R"("releasePageURL":"https://kelvarine.example/","platform":"windows"})");

  // Once the map has an entry it appears under "changelogs" as a JSON object.
  info.changelogs = {{"en-US", "Fixes"}};
  EXPECT_EQ(shell::Json(info)["changelogs"], (shell::Json{{"en-US", "Fixes"}}));
}

}  // namespace
}  // namespace kv::updates
