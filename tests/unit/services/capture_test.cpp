#include "services/capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "platform/sim/desktop.h"
#include "scenario/desk.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::services {
namespace {

using ::testing::ElementsAre;

TEST(ExcludedAppsTest, ListSplitsAtLineEndsAndCommas) {
  EXPECT_THAT(parseExcludedApps(" C:\\A\\a.exe ,b.exe\r\nc.exe\n\n\r , ,b.exe\rd.exe"),
              ElementsAre("C:\\A\\a.exe", "b.exe", "c.exe", "d.exe"));
  EXPECT_THAT(parseExcludedApps(" \n,\r\n"), ::testing::IsEmpty());
}

TEST(ExcludedAppsTest, Matching) {
  struct Case {
    const char* name;
    std::string id;
    std::string list;
    bool excluded;
  };
  const std::string editor = "C:\\Program Files\\Editor\\editor.exe";
  const Case cases[] = {
      {"exact path", editor, editor, true},
      {"path in other letter case", editor, "c:\\PROGRAM FILES\\editor\\EDITOR.EXE", true},
      {"non-ASCII letters in other case", "C:\\Users\\Ÿvonne\\ÄPP.exe", "c:\\users\\ÿvonne\\äpp.EXE", true},
      {"among commas and line ends", editor, "x.exe,\r\n  c:\\program files\\editor\\editor.exe \ny.exe", true},
      {"bare file name never matches a path", editor, "editor.exe", false},
      {"another path", editor, "C:\\Program Files\\Editor\\other.exe", false},
      {"id without backslash matches exactly", "editor", "editor", true},
      {"id without backslash ignores no case", "editor", "EDITOR", false},
      {"path with forward slashes is not a Windows path", "/usr/bin/Editor", "/usr/bin/editor", false},
      {"empty id (foreground unknown)", "", editor, false},
      {"empty list", editor, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAppExcluded(c.id, c.list), c.excluded) << c.name;
}

TEST(FrontmostBundleIDTest, PathOfTheForegroundProcessOrNothing) {
  platform::sim::SimDesktop desktop;
  EXPECT_EQ(FrontmostBundleID(desktop), "") << "no foreground window";

  const auto editor = desktop.OpenWindow(desktop.StartProcess("C:\\Tools\\editor.exe"));
  desktop.SetForeground(editor);
  EXPECT_EQ(FrontmostBundleID(desktop), "C:\\Tools\\editor.exe");

  const auto guarded = desktop.OpenWindow(desktop.StartProcess(std::nullopt));
  desktop.SetForeground(guarded);
  EXPECT_EQ(FrontmostBundleID(desktop), "") << "path cannot be queried";
}

TEST(AppNameTest, TheExecutablesFileNameWithoutExe) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Code\\Code.exe", "Code"},
      {"C:\\Tools\\TOOL.EXE", "TOOL"},
      {"/usr/bin/firefox", "firefox"},
      {"/opt/x/run.exe.sh", "run.exe.sh"},
      {"plain.exe", "plain"},
      {".exe", ".exe"},  // nothing would be left
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AppName(c.path), c.name) << c.path;
}

class IngestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Store::Open(dir.path(), clock);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    store = std::move(*opened);
  }

  scenario::TempDir dir;
  ManualClock clock;
  std::unique_ptr<store::Store> store;
};

TEST_F(IngestTest, SizeLimitInMebibytes) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;  // max_text_mb; nothing: unset
    int64_t bytes;
    bool stored;
  };
  const Case cases[] = {
      {"default allows exactly 4 MiB", std::nullopt, 4 * kMiB, true},
      {"default refuses one byte more", std::nullopt, 4 * kMiB + 1, false},
      {"0 is no limit", "0", 5 * kMiB, true},
      {"negative is no limit", "-2", 5 * kMiB, true},
      {"1 MiB", "1", kMiB + 1, false},
      {"unreadable value falls back to 4", "lots", 4 * kMiB + 1, false},
      {"a limit beyond counting is no limit", "9223372036854775807", 5 * kMiB, true},
  };
  char fill = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting) {
      ASSERT_TRUE(store->SetStringSetting(store::keys::kMaxTextMB, *c.setting).has_value());
    }
    const std::string text(static_cast<size_t>(c.bytes), fill++);  // a new text each time
    const std::optional<store::Clip> clip = ingestClipboard(*store, text).value();
    EXPECT_EQ(clip.has_value(), c.stored);
    if (clip) {
      EXPECT_EQ(clip->Source, "watch");
    }
  }
}

TEST_F(IngestTest, SecretsFollowTheCollectSetting) {
  const std::string token = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";
  const std::optional<store::Clip> kept = ingestClipboard(*store, token).value();
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->IsSensitive);
  EXPECT_EQ(kept->Content, token);

  ASSERT_TRUE(store->SetBoolSetting(store::keys::kCollectSecrets, false).has_value());
  EXPECT_FALSE(ingestClipboard(*store, "AKIAIOSFODNN7EXAMPLE").value().has_value());
  const std::optional<store::Clip> plain = ingestClipboard(*store, "lunch at noon").value();
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->IsSensitive);
}

}  // namespace
}  // namespace kv::services
