// The settings service on the simulated desktop with a real database: what a
// save stores, refuses and rolls back, what it applies, the retention purge,
// clearing at quit, the shortcut status and the page calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../support/log_capture.h"
#include "../coordinator/coordinator_fixture.h"
#include "i18n/texts.h"
#include "hotkey/hook.h"
#include "platform/sim/autostart.h"
#include "platform/sim/hotkeys.h"
#include "platform/sim/keyboard.h"
#include "services/clip_service.h"
#include "services/paste_sequence.h"
#include "services/queue_service.h"
#include "services/settings_record.h"
#include "services/settings_service.h"
#include "shell/service_registry.h"
#include "shell/settings_codecs.h"
#include "store/db.h"
#include "store/settings_keys.h"

namespace kv::services {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;
using platform::HotkeyChord;
using shell::Json;
namespace keys = store::keys;
namespace mod = platform::hotkey_mod;

constexpr std::string_view kExe = "C:\\Program Files\\Kelvarine\\Kelvarine.exe";
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;

const std::vector<HotkeyChord> kDefaultChords = {
    {1, mod::kAlt, 'C'}, {2, mod::kControl | mod::kShift, 'V'}, {3, mod::kControl | mod::kShift, 'B'}};

// The settings service on the coordinator's desktop: its keyboard, hotkey
// system, keyboard hook and login items, and the queue and clip services it
// wires the shortcuts to.
template <typename Base>
class SettingsFixture : public Base {
 protected:
  std::vector<HotkeyChord> Live() const { return hotkeys.Live(); }

  // Lets started tasks run, then the UI work they posted.
  void Settle() {
    this->runner.RunUntilIdle();
    this->Flush();
  }

  testsupport::LogCapture log;
  platform::sim::SimKeyboard keyboard{this->desktop, this->clipboard};
  platform::sim::SimHotkeys hotkeys{keyboard};
  platform::sim::SimKeyboardHook hookPort{keyboard};
  hotkey::KeyboardHook hook{hookPort};
  platform::sim::SimAutostart autostart;
  PasteSequence paste{this->coordinator, this->focus, keyboard, hook};
  QueueService queueService{this->coordinator, paste};
  ClipService clips{this->coordinator, paste};
  SettingsService settings{this->coordinator, queueService,
                           SettingsPlatform{hotkeys, hook, autostart, std::string(kExe), "windows"}};
};

class SettingsServiceTest : public SettingsFixture<coordinator::testing::StoredCoordinatorTest> {
 protected:
  SettingsServiceTest() { settings.ApplyStoredHotkeys(); }

  // A clip created at the given time.
  void AddClipAt(const std::string& text, int64_t createdAt, bool pinned = false) {
    const int64_t now = runner.clock().NowUnix();
    runner.clock().SetUnix(createdAt);
    auto added = store->AddClip(text, store::kSourceWatch, false);
    runner.clock().SetUnix(now);
    ASSERT_TRUE(added && *added) << text;
    if (pinned) {
      ASSERT_TRUE(store->Pin((**added).ID, true).has_value());
    }
  }

  std::vector<std::string> History() {
    const Result<std::vector<store::Clip>> page = store->ListHistory(0, 1000, "");
    std::vector<std::string> contents;
    for (const store::Clip& clip : page.value()) contents.push_back(clip.Content);
    return contents;
  }

  int64_t Now() const { return runner.clock().NowUnix(); }
};

using NoStoreSettingsTest = SettingsFixture<coordinator::testing::CoordinatorTest>;

// --- Normalisation ---

TEST(SettingsNormalizeTest, FixedValueTextsFallBackToTheirDefault) {
  const struct {
    std::function<std::string_view(std::string_view)> normalize;
    const char* in;
    const char* want;
  } cases[] = {
      {NormalizeRetention, "24h", "24h"},      {NormalizeRetention, "7d", "7d"},
      {NormalizeRetention, "30d", "30d"},      {NormalizeRetention, " 7d", "forever"},
      {NormalizeRetention, "1y", "forever"},   {NormalizeRetention, "", "forever"},
      {NormalizePreviewDelay, " ms300 ", "ms300"}, {NormalizePreviewDelay, "ms1000", "ms1000"},
      {NormalizePreviewDelay, "MS300", "ms500"},   {NormalizePreviewDelay, "ms200", "ms500"},
      {NormalizeTheme, " Dark ", "dark"},      {NormalizeTheme, "LIGHT", "light"},
      {NormalizeTheme, "DAR\u212A", "dark"},   {NormalizeTheme, "blue", "system"},
      {NormalizeTheme, "", "system"},          {NormalizeQueueMode, " LIFO ", "lifo"},
      {NormalizeQueueMode, "stack", "fifo"},   {NormalizeQueueMode, "", "fifo"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.normalize(c.in), c.want) << "\"" << c.in << "\"";
}

TEST(SettingsNormalizeTest, RetentionCutoffs) {
  const int64_t now = 1'700'000'000;
  EXPECT_EQ(RetentionCutoff("24h", now), now - kDay);
  EXPECT_EQ(RetentionCutoff("7d", now), now - 7 * kDay);
  EXPECT_EQ(RetentionCutoff("30d", now), now - 30 * kDay);
  EXPECT_EQ(RetentionCutoff("forever", now), 0);
  EXPECT_EQ(RetentionCutoff("1y", now), 0);
}

// --- Saving ---

TEST_F(SettingsServiceTest, SaveStoresNormalisedValues) {
  const struct {
    const char* what;
    std::function<void(SettingsData&)> change;
    const char* key;
    const char* want;
  } cases[] = {
      {"narrow width", [](SettingsData& s) { s.WindowWidth = 100; }, keys::kWindowWidth, "340"},
      {"low height", [](SettingsData& s) { s.WindowHeight = 100; }, keys::kWindowHeight, "420"},
      {"tall height", [](SettingsData& s) { s.WindowHeight = 9999; }, keys::kWindowHeight, "9999"},
      {"width of 2^31", [](SettingsData& s) { s.WindowWidth = int64_t{1} << 31; }, keys::kWindowWidth, "16384"},
      {"height beyond any screen", [](SettingsData& s) { s.WindowHeight = INT64_MAX; }, keys::kWindowHeight,
       "16384"},
      {"lifo in capitals", [](SettingsData& s) { s.QueueMode = " LIFO "; }, keys::kQueueMode, "lifo"},
      {"other mode", [](SettingsData& s) { s.QueueMode = "stack"; }, keys::kQueueMode, "fifo"},
      {"english", [](SettingsData& s) { s.Language = "en"; }, keys::kLanguage, "en-US"},
      {"other language", [](SettingsData& s) { s.Language = "fr"; }, keys::kLanguage, "zh-CN"},
      {"odd retention", [](SettingsData& s) { s.HistoryRetention = "1y"; }, keys::kHistoryRetention, "forever"},
      {"retention", [](SettingsData& s) { s.HistoryRetention = "30d"; }, keys::kHistoryRetention, "30d"},
      {"delay", [](SettingsData& s) { s.PreviewHoverDelayMs = " ms300 "; }, keys::kPreviewHoverDelayMs, "ms300"},
      {"odd delay", [](SettingsData& s) { s.PreviewHoverDelayMs = "ms200"; }, keys::kPreviewHoverDelayMs, "ms500"},
      {"theme", [](SettingsData& s) { s.Theme = " Dark "; }, keys::kTheme, "dark"},
      {"odd theme", [](SettingsData& s) { s.Theme = "blue"; }, keys::kTheme, "system"},
      {"typed chord", [](SettingsData& s) { s.ToggleHotkey = "ctrl + shift + x"; }, keys::kHotkeyToggle,
       "Control+Shift+X"},
      {"double tap", [](SettingsData& s) { s.ToggleHotkey = "double-ctrl"; }, keys::kHotkeyToggle, "DoubleControl"},
      {"plain paste off", [](SettingsData& s) { s.PlainPasteHotkey = "  "; }, keys::kHotkeyPlainPaste, ""},
      {"win+v", [](SettingsData& s) { s.WinV = true; }, keys::kHotkeyWinV, "true"},
      {"no text limit", [](SettingsData& s) { s.MaxTextMb = 0; }, keys::kMaxTextMB, "0"},
      {"largest text limit", [](SettingsData& s) { s.MaxTextMb = 512; }, keys::kMaxTextMB, "512"},
      {"excluded apps", [](SettingsData& s) { s.ExcludedApps = " C:\\a.exe\nC:\\b.exe,"; }, keys::kExcludedApps,
       " C:\\a.exe\nC:\\b.exe,"},
      {"secrets", [](SettingsData& s) { s.CollectSecrets = false; }, keys::kCollectSecrets, "false"},
  };
  for (const auto& c : cases) {
    SettingsData next = settings.GetSettings();
    c.change(next);
    const Result<> saved = settings.UpdateSettings(next);
    ASSERT_TRUE(saved.has_value()) << c.what << ": " << saved.error().message;
    EXPECT_EQ(Stored(c.key), c.want) << c.what;
  }
}

TEST_F(SettingsServiceTest, SaveWritesEveryKeyInOneGo) {
  ASSERT_TRUE(settings.UpdateSettings(settings.GetSettings()).has_value());
  for (const char* key :
       {keys::kQueueMode, keys::kQueueDedup, keys::kWindowWidth, keys::kWindowHeight, keys::kHotkeyToggle,
        keys::kHotkeyPlainPaste, keys::kHotkeyPastePrevious, keys::kHotkeyWinV, keys::kLaunchAtLogin,
        keys::kExcludedApps, keys::kHistoryRetention, keys::kClearHistoryOnQuit, keys::kPreviewHoverEnabled,
        keys::kPreviewHoverDelayMs, keys::kPreviewSpaceEnabled, keys::kMaxTextMB, keys::kCollectSecrets,
        keys::kRedactSecrets, keys::kUpdateOnReuse, keys::kLanguage, keys::kTheme, keys::kUsageStatsEnabled,
        keys::kMaxHistory}) {
    EXPECT_TRUE(Stored(key).has_value()) << key;
  }
  EXPECT_EQ(Stored(keys::kQueueEnabled), std::nullopt) << "switched by the queue only";
}

TEST_F(SettingsServiceTest, InvalidValuesAreRefusedBeforeAnythingChanges) {
  const struct {
    std::function<void(SettingsData&)> change;
    std::string want;
  } cases[] = {
      {[](SettingsData& s) { s.MaxTextMb = 513; }, "文本大小上限必须在 0–512 MB 之间"},
      {[](SettingsData& s) { s.MaxTextMb = -1; }, "文本大小上限必须在 0–512 MB 之间"},
      {[](SettingsData& s) { s.ToggleHotkey = " "; }, "请为「打开/关闭面板」设置快捷键"},
      {[](SettingsData& s) { s.ToggleHotkey = "A"; },
       "「打开/关闭面板」需包含修饰键（Alt / Control / Command / Shift），或使用双击 Alt / Ctrl"},
      {[](SettingsData& s) { s.ToggleHotkey = "Control+F13"; }, "「打开/关闭面板」快捷键无法识别：unsupported key \"F13\""},
      {[](SettingsData& s) { s.PlainPasteHotkey = "doublealt"; }, "「纯文本粘贴」不支持双击修饰键，请使用修饰键+字母"},
      {[](SettingsData& s) { s.PastePreviousHotkey = "ctrl+v"; },
       "Command/Control+V 已用于队列粘贴，「粘贴上一项」请换一个组合"},
      {[](SettingsData& s) { s.PastePreviousHotkey = "Win+V"; },
       "Command/Control+V 已用于队列粘贴，「粘贴上一项」请换一个组合"},
      // The same chord spelled another way is a conflict, named as such.
      {[](SettingsData& s) { s.PlainPasteHotkey = "shift+ctrl+b"; },
       "「粘贴上一项」与「纯文本粘贴」快捷键冲突（Control+Shift+B）"},
      {[](SettingsData& s) { s.PastePreviousHotkey = "Command+X"; s.PlainPasteHotkey = "Win+X"; },
       "「粘贴上一项」与「纯文本粘贴」快捷键冲突（Command+X）"},
      {[](SettingsData& s) { s.PlainPasteHotkey = "ctrl+shift+b"; },
       "「粘贴上一项」与「纯文本粘贴」快捷键冲突（Control+Shift+B）"},
  };
  const SettingsData before = settings.GetSettings();
  for (const auto& c : cases) {
    SettingsData next = before;
    next.Theme = "dark";
    next.LaunchAtLogin = true;
    c.change(next);
    const Result<> saved = settings.UpdateSettings(next);
    ASSERT_FALSE(saved.has_value()) << c.want;
    EXPECT_EQ(saved.error().message, c.want);
    EXPECT_EQ(Stored(keys::kTheme), std::nullopt) << c.want;
    EXPECT_EQ(Live(), kDefaultChords) << c.want;
    EXPECT_EQ(autostart.Changes(), 0) << c.want;
  }
}

// The page shows the language being saved, so a refused save answers in it.
TEST_F(SettingsServiceTest, RefusalsAreInTheLanguageBeingSaved) {
  hotkeys.OwnElsewhere(mod::kControl | mod::kAlt, 'K');
  const struct {
    std::function<void(SettingsData&)> change;
    std::string want;
  } cases[] = {
      {[](SettingsData& s) { s.MaxTextMb = 513; }, "The text size limit must be between 0 and 512 MB"},
      {[](SettingsData& s) { s.MaxHistory = 2000000; }, "The history limit must be between 10 and 1000000 entries"},
      {[](SettingsData& s) { s.ToggleHotkey = ""; }, "Set a shortcut for “Open/close panel”"},
      {[](SettingsData& s) { s.PlainPasteHotkey = "ctrl+shift+b"; },
       "“Paste previous item” and “Paste as plain text” have the same shortcut (Control+Shift+B)"},
      {[](SettingsData& s) { s.ToggleHotkey = "Control+Alt+K"; },
       "The shortcuts could not be registered (one may be in use): Open/close panel=Control+Alt+K: Hot key is "
       "already registered."},
      {[](SettingsData& s) { s.LaunchAtLogin = true; }, "Launch at login could not be changed: access denied"},
  };
  autostart.FailWith("access denied");
  const SettingsData before = settings.GetSettings();
  for (const auto& c : cases) {
    SettingsData next = before;
    next.Language = "en-US";
    c.change(next);
    const Result<> saved = settings.UpdateSettings(next);
    ASSERT_FALSE(saved.has_value()) << c.want;
    EXPECT_EQ(saved.error().message, c.want);
    EXPECT_EQ(Stored(keys::kLanguage), std::nullopt) << c.want;
  }
}

TEST_F(SettingsServiceTest, PermissionStatusInTheStoredLanguage) {
  ASSERT_TRUE(store->SetStringSetting(keys::kLanguage, "en-US").has_value());
  EXPECT_EQ(settings.CheckPermissions().Message, "Shortcuts ready");

  hotkeys.OwnElsewhere(mod::kAlt, 'C');
  settings.ApplyStoredHotkeys();
  EXPECT_EQ(settings.CheckPermissions().Message,
            "Some shortcuts could not be registered: Open/close panel=Alt+C: Hot key is already registered.");
}

TEST_F(SettingsServiceTest, ShortcutHeldByAnotherProgramLeavesEverythingAsItWas) {
  hotkeys.OwnElsewhere(mod::kControl | mod::kAlt, 'K');
  const SettingsData before = settings.GetSettings();
  SettingsData next = before;
  next.ToggleHotkey = "Control+Alt+K";
  next.PlainPasteHotkey = "Control+Alt+P";
  next.LaunchAtLogin = true;
  next.Theme = "dark";
  autostart.FailWith("access denied");  // must not be reached: the shortcut error comes first

  const Result<> saved = settings.UpdateSettings(next);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "快捷键注册失败（可能被占用）：打开/关闭面板=Control+Alt+K: Hot key is already registered.");
  EXPECT_EQ(Live(), kDefaultChords) << "the previous shortcuts are registered again";
  EXPECT_EQ(autostart.Changes(), 0);
  EXPECT_EQ(settings.GetSettings(), before);
  EXPECT_EQ(Stored(keys::kTheme), std::nullopt);

  // The panel shortcut works again.
  OpenPanel();
  keyboard.Press(platform::vk::kAlt);
  keyboard.Press('C');
  keyboard.Release('C');
  keyboard.Release(platform::vk::kAlt);
  Settle();
  EXPECT_TRUE(Panel().visible);
}

TEST_F(SettingsServiceTest, LaunchAtLoginFailureRestoresTheShortcuts) {
  autostart.FailWith("access denied");
  SettingsData next = settings.GetSettings();
  next.ToggleHotkey = "Control+Alt+K";
  next.LaunchAtLogin = true;
  next.Theme = "dark";

  const Result<> saved = settings.UpdateSettings(next);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "设置开机自启失败：access denied");
  EXPECT_EQ(Live(), kDefaultChords);
  EXPECT_EQ(Stored(keys::kTheme), std::nullopt);
  EXPECT_EQ(Stored(keys::kLaunchAtLogin), std::nullopt);
  EXPECT_THAT(log.Take(), Not(::testing::Contains(HasSubstr("restore")))) << "nothing failed to come back";
}

TEST_F(SettingsServiceTest, LaunchAtLoginFollowsTheSwitch) {
  SettingsData next = settings.GetSettings();
  next.LaunchAtLogin = true;
  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  EXPECT_EQ(autostart.Entry(), kExe);
  EXPECT_EQ(Stored(keys::kLaunchAtLogin), "true");

  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  EXPECT_EQ(autostart.Changes(), 1) << "unchanged switch: the entry is left alone";

  autostart.SetEntry(std::nullopt);  // removed by hand meanwhile
  next.LaunchAtLogin = false;
  ASSERT_TRUE(settings.UpdateSettings(next).has_value()) << "turning off without an entry";
  EXPECT_EQ(autostart.Entry(), std::nullopt);
}

TEST_F(SettingsServiceTest, StoreFailureRollsBackShortcutsAndLaunchAtLogin) {
  // A second connection makes the save's write of "theme" fail.
  auto db = store::Db::Open(dir.path() / "clips.db");
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE((*db)->Exec("CREATE TRIGGER refuse_theme BEFORE INSERT ON settings WHEN NEW.key = 'theme' "
                          "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")
                  .has_value());
  const SettingsData before = settings.GetSettings();
  SettingsData next = before;
  next.ToggleHotkey = "Control+Alt+K";
  next.LaunchAtLogin = true;
  next.MaxHistory = 20;
  next.Theme = "dark";

  const Result<> saved = settings.UpdateSettings(next);
  ASSERT_FALSE(saved.has_value());
  EXPECT_THAT(saved.error().message, HasSubstr("disk is full"));
  EXPECT_EQ(Live(), kDefaultChords);
  EXPECT_EQ(autostart.Entry(), std::nullopt) << "entry made, then removed again";
  EXPECT_EQ(autostart.Changes(), 2);
  EXPECT_EQ(Stored(keys::kHotkeyToggle), std::nullopt) << "the transaction left nothing";
  EXPECT_EQ(Stored(keys::kLaunchAtLogin), std::nullopt);
  EXPECT_EQ(store->MaxHistory(), 500);
  EXPECT_EQ(settings.GetSettings(), before);
}

TEST_F(SettingsServiceTest, HistoryLimitBelowTenKeepsTenAndThePinned) {
  AddClipAt("pinned", Now() - 100, /*pinned=*/true);
  for (int i = 0; i < 14; ++i) AddClipAt("clip " + std::to_string(i), Now() - 50 + i);
  SettingsData next = settings.GetSettings();
  next.MaxHistory = 3;

  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  EXPECT_EQ(store->MaxHistory(), 10);
  EXPECT_EQ(Stored(keys::kMaxHistory), "10");
  EXPECT_EQ(settings.GetSettings().MaxHistory, 10);
  const std::vector<std::string> kept = History();
  EXPECT_EQ(kept.size(), 11u);
  EXPECT_THAT(kept, ::testing::Contains("pinned"));
  EXPECT_THAT(kept, Not(::testing::Contains("clip 3")));
  EXPECT_THAT(kept, ::testing::Contains("clip 4"));
}

TEST_F(SettingsServiceTest, HistoryLimitAboveAMillionIsRefused) {
  SettingsData next = settings.GetSettings();
  next.MaxHistory = 1'000'001;
  const Result<> refused = settings.UpdateSettings(next);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "历史记录上限必须在 10–1000000 条之间");
  EXPECT_EQ(store->MaxHistory(), 500);
  EXPECT_EQ(Stored(keys::kMaxHistory), std::nullopt);

  next.MaxHistory = 1'000'000;
  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  EXPECT_EQ(store->MaxHistory(), 1'000'000);
}

TEST_F(SettingsServiceTest, RetentionPurgesWithinTheSave) {
  AddClipAt("old", Now() - 8 * kDay);
  AddClipAt("old pinned", Now() - 9 * kDay, /*pinned=*/true);
  AddClipAt("recent", Now() - 6 * kDay);

  SettingsData next = settings.GetSettings();
  next.HistoryRetention = "8 days";  // not a choice: kept forever
  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  EXPECT_EQ(History().size(), 3u);

  next.HistoryRetention = "7d";
  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  EXPECT_THAT(History(), ElementsAre("recent", "old pinned"));
}

// The page asks before a save deletes entries; the count it names must be what goes.
TEST_F(SettingsServiceTest, CountTrimmedByNamesWhatTheSaveDeletes) {
  AddClipAt("old pinned", Now() - 9 * kDay, /*pinned=*/true);
  AddClipAt("old", Now() - 8 * kDay);
  for (int i = 0; i < 12; ++i) AddClipAt("clip " + std::to_string(i), Now() - 50 + i);
  struct Case {
    int64_t maxHistory;
    const char* retention;
    int64_t expected;
  };
  for (const Case& c : {Case{500, "forever", 0}, Case{500, "7d", 1}, Case{10, "forever", 3}, Case{3, "7d", 3},
                        Case{12, "7d", 1}, Case{11, "unknown", 2}}) {
    SCOPED_TRACE(std::to_string(c.maxHistory) + " " + c.retention);
    EXPECT_EQ(settings.CountTrimmedBy(c.maxHistory, c.retention).value(), c.expected);
  }
  SettingsData next = settings.GetSettings();
  next.MaxHistory = 10;
  next.HistoryRetention = "7d";
  const int64_t before = static_cast<int64_t>(History().size());
  const int64_t counted = settings.CountTrimmedBy(next.MaxHistory, next.HistoryRetention).value();
  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  EXPECT_EQ(before - static_cast<int64_t>(History().size()), counted);
  EXPECT_EQ(settings.CountTrimmedBy(next.MaxHistory, next.HistoryRetention).value(), 0);
}

// --- Applying a save ---

TEST_F(SettingsServiceTest, SavedSettingsTakeEffect) {
  OpenPanel();
  sim.RunOnUIThreadAndWait([&] { coordinator.SetSystemTray(sim.NewTray()); });
  coordinator.SetupTrayMenu([] {});
  ShowPanel();
  ASSERT_TRUE(coordinator.ShowHoverPreview("preview", 10, 30));

  SettingsData next = settings.GetSettings();
  next.QueueMode = "LIFO";
  next.QueueDedup = true;
  next.WindowWidth = 500;
  next.WindowHeight = 700;
  next.Language = "en";
  next.QueueEnabled = true;    // the queue switches itself: ignored
  next.QueuePinWindow = true;  // ignored too
  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  Flush();

  EXPECT_EQ(queue.Mode(), queue::kModeLifo);
  EXPECT_TRUE(watcher.SkipDuplicates());
  EXPECT_EQ(Panel().size, (Size{500, 700}));
  EXPECT_EQ(sim.Tray()->tooltip, i18n::TrayTextsFor("en-US").tooltip);
  EXPECT_FALSE(overlayPort.Preview().visible);
  EXPECT_THAT(Delivered(shell::events::kQueueChanged), ElementsAre(Json::array()));
  EXPECT_THAT(Delivered(shell::events::kClipUpdated), ElementsAre(Json(0)));

  EXPECT_FALSE(queue.IsEnabled());
  EXPECT_FALSE(coordinator.IsMainWindowPinned());
  EXPECT_EQ(Stored(keys::kQueueEnabled), std::nullopt);
  const SettingsData read = settings.GetSettings();
  EXPECT_EQ(read.QueueMode, "lifo");
  EXPECT_TRUE(read.QueueDedup);
  EXPECT_EQ(read.Language, "en-US");
  EXPECT_EQ(read.WindowWidth, 500);
}

// --- Reading ---

TEST_F(SettingsServiceTest, StoredValuesReadBackByTheReadingRules) {
  const struct {
    const char* key;
    const char* stored;
    std::function<std::string(const SettingsData&)> field;
    const char* want;
  } cases[] = {
      {keys::kTheme, " Dark ", [](const SettingsData& s) { return s.Theme; }, "dark"},
      {keys::kLanguage, "en_US", [](const SettingsData& s) { return s.Language; }, "en-US"},
      {keys::kLanguage, "EN", [](const SettingsData& s) { return s.Language; }, "zh-CN"},
      {keys::kHistoryRetention, "1w", [](const SettingsData& s) { return s.HistoryRetention; }, "forever"},
      {keys::kPreviewHoverDelayMs, "ms1000", [](const SettingsData& s) { return s.PreviewHoverDelayMs; }, "ms1000"},
      {keys::kQueueMode, "LIFO", [](const SettingsData& s) { return s.QueueMode; }, "fifo"},
      {keys::kMaxTextMB, "-5", [](const SettingsData& s) { return std::to_string(s.MaxTextMb); }, "0"},
      {keys::kMaxTextMB, "abc", [](const SettingsData& s) { return std::to_string(s.MaxTextMb); }, "4"},
      {keys::kMaxTextMB, "12abc", [](const SettingsData& s) { return std::to_string(s.MaxTextMb); }, "12"},
      {keys::kUsageStatsEnabled, "no", [](const SettingsData& s) { return std::to_string(s.UsageStatsEnabled); },
       "0"},
      {keys::kQueueEnabled, "true", [](const SettingsData& s) { return std::to_string(s.QueueEnabled); }, "1"},
      {keys::kHotkeyToggle, "", [](const SettingsData& s) { return s.ToggleHotkey; }, "Alt+C"},
      {keys::kHotkeyToggle, "9,8", [](const SettingsData& s) { return s.ToggleHotkey; }, "Control+Command+C"},
      {keys::kHotkeyToggle, "alt + x", [](const SettingsData& s) { return s.ToggleHotkey; }, "Alt+X"},
      {keys::kHotkeyPlainPaste, "", [](const SettingsData& s) { return s.PlainPasteHotkey; }, ""},
      {keys::kHotkeyToggle, "0,8", [](const SettingsData& s) { return s.ToggleHotkey; }, "Alt+C"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store->SetStringSetting(c.key, c.stored).has_value());
    EXPECT_EQ(c.field(settings.GetSettings()), c.want) << c.key << "=\"" << c.stored << "\"";
  }
}

// The old paste-previous default of a database from before the replacement
// was remembered is replaced on its first read, and only then: the settings
// page's own spellings of Win+Alt+V saved afterwards are what is registered,
// shown and kept.
TEST_F(SettingsServiceTest, TheOldPastePreviousDefaultIsReplacedOncePerDatabase) {
  ASSERT_TRUE(store->SetStringSetting(keys::kHotkeyPastePrevious, "alt+cmd+v").has_value());
  ASSERT_TRUE(store->SetBoolSetting(keys::kHotkeyPastePreviousMigrated, false).has_value());  // an old database
  EXPECT_EQ(settings.GetSettings().PastePreviousHotkey, "Control+Shift+B");
  EXPECT_EQ(Stored(keys::kHotkeyPastePrevious), "Control+Shift+B") << "the broken default is written back";
  EXPECT_EQ(Stored(keys::kHotkeyPastePreviousMigrated), "true");

  const HotkeyChord winAltV{3, mod::kWin | mod::kAlt, 'V'};
  // Win and Super are one modifier; reading normalises the stored text once
  // more, as for every binding.
  const struct {
    const char* how;
    const char* saved;
    const char* stored;
    const char* shown;
  } cases[] = {
      {"recorded", "Command+Alt+V", "Command+Alt+V", "Command+Alt+V"},
      {"typed", "Win+Alt+V", "Super+Alt+V", "Command+Alt+V"},
      {"typed in its stored form", "Super+Alt+V", "Command+Alt+V", "Command+Alt+V"},
  };
  for (const auto& c : cases) {
    SettingsData next = settings.GetSettings();
    next.PastePreviousHotkey = c.saved;
    const Result<> saved = settings.UpdateSettings(next);
    ASSERT_TRUE(saved.has_value()) << c.how << ": " << saved.error().message;
    EXPECT_THAT(Live(), ::testing::Contains(winAltV)) << c.how;
    EXPECT_EQ(settings.GetSettings().PastePreviousHotkey, c.shown) << c.how;
    EXPECT_EQ(Stored(keys::kHotkeyPastePrevious), c.stored) << c.how;
    settings.ApplyStoredHotkeys();  // the next start
    EXPECT_THAT(Live(), ::testing::Contains(winAltV)) << c.how << ", after a restart";
    EXPECT_EQ(settings.GetSettings().PastePreviousHotkey, c.shown) << c.how << ", after a restart";
    EXPECT_EQ(Stored(keys::kHotkeyPastePrevious), c.stored) << c.how << ", after a restart";
  }
}

TEST_F(SettingsServiceTest, MissingKeysReadAsTheirDefaults) {
  SettingsData want;
  want.WindowWidth = coordinator::kDefaultPanelWidth;
  want.WindowHeight = coordinator::kDefaultPanelHeight;
  EXPECT_EQ(settings.GetSettings(), want);
}

TEST_F(NoStoreSettingsTest, WithoutAStoreDefaultsAndTheLiveObjects) {
  queue.SetMode(queue::kModeLifo);
  queue.Enable(true);
  watcher.SetSkipDuplicates(true);
  coordinator.SetWindowPinned(true);

  SettingsData want;
  want.QueueEnabled = true;
  want.QueuePinWindow = true;
  want.QueueMode = "lifo";
  want.QueueDedup = true;
  EXPECT_EQ(settings.GetSettings(), want);

  const Result<> saved = settings.UpdateSettings(want);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message, "store not ready");

  settings.ApplyStoredHotkeys();
  EXPECT_EQ(Live(), kDefaultChords);
  settings.ApplyHistoryRetentionFromStore();
  settings.ClearHistoryOnQuitIfNeeded();
  settings.applyLaunchAtLogin();
  EXPECT_EQ(autostart.Changes(), 0);
}

// --- Start-up and shut-down ---

TEST_F(SettingsServiceTest, StoredShortcutsAreAppliedAtStart) {
  ASSERT_TRUE(store->SetStringSetting(keys::kHotkeyToggle, "9,8").has_value());  // legacy form
  ASSERT_TRUE(store->SetStringSetting(keys::kHotkeyPlainPaste, "").has_value());
  ASSERT_TRUE(store->SetStringSetting(keys::kHotkeyPastePrevious, "Alt+Command+V").has_value());
  ASSERT_TRUE(store->SetBoolSetting(keys::kHotkeyPastePreviousMigrated, false).has_value());  // an old database
  settings.ApplyStoredHotkeys();
  EXPECT_THAT(Live(), ElementsAre(HotkeyChord{1, mod::kControl | mod::kWin, 'C'},
                                  HotkeyChord{3, mod::kControl | mod::kShift, 'B'}));
  EXPECT_EQ(Stored(keys::kHotkeyPastePrevious), "Control+Shift+B");

  hotkeys.OwnElsewhere(mod::kControl | mod::kShift, 'B');
  log.Take();
  settings.ApplyStoredHotkeys();
  EXPECT_THAT(log.Take(), ::testing::Contains("hotkey: apply stored failed: 粘贴上一项=Control+Shift+B: Hot key is "
                                              "already registered."));
}

TEST_F(SettingsServiceTest, ValidStoredShortcutsStayAndAnUnusableToggleFallsBack) {
  ASSERT_TRUE(store->SetStringSetting(keys::kHotkeyToggle, "0,8").has_value());  // legacy, no modifier
  ASSERT_TRUE(store->SetStringSetting(keys::kHotkeyPastePrevious, "Control+Alt+V").has_value());
  log.Take();
  settings.ApplyStoredHotkeys();
  EXPECT_THAT(Live(), ElementsAre(HotkeyChord{1, mod::kAlt, 'C'}, HotkeyChord{2, mod::kControl | mod::kShift, 'V'},
                                  HotkeyChord{3, mod::kControl | mod::kAlt, 'V'}));
  EXPECT_THAT(log.Take(), ::testing::Contains("hotkey: stored toggle \"0,8\" cannot be migrated, using Alt+C"));

  const SettingsData read = settings.GetSettings();
  EXPECT_EQ(read.ToggleHotkey, "Alt+C");
  EXPECT_EQ(read.PastePreviousHotkey, "Control+Alt+V");
  EXPECT_EQ(Stored(keys::kHotkeyPastePrevious), "Control+Alt+V") << "a valid binding is never rewritten";
}

TEST_F(SettingsServiceTest, LaunchAtLoginIsSyncedAtStart) {
  autostart.SetEntry("D:\\old place\\Kelvarine.exe");
  settings.applyLaunchAtLogin();
  EXPECT_EQ(autostart.Entry(), std::nullopt) << "not stored: off";

  ASSERT_TRUE(store->SetBoolSetting(keys::kLaunchAtLogin, true).has_value());
  autostart.SetEntry("D:\\old place\\Kelvarine.exe");
  settings.applyLaunchAtLogin();
  EXPECT_EQ(autostart.Entry(), kExe) << "a moved installation is picked up";

  autostart.FailWith("access denied");
  log.Take();
  settings.applyLaunchAtLogin();
  EXPECT_THAT(log.Take(), ElementsAre("launch at login sync failed: access denied"));
}

TEST_F(SettingsServiceTest, RetentionPurgesAtStartAndEveryHour) {
  ASSERT_TRUE(store->SetStringSetting(keys::kHistoryRetention, "24h").has_value());
  AddClipAt("two days", Now() - 2 * kDay);
  AddClipAt("two days pinned", Now() - 2 * kDay, /*pinned=*/true);
  AddClipAt("almost a day", Now() - kDay + 30 * 60);
  AddClipAt("new", Now());

  settings.ApplyHistoryRetentionFromStore();
  settings.startRetentionLoop();
  runner.RunUntilIdle();
  EXPECT_THAT(History(), ElementsAre("new", "almost a day", "two days pinned"));

  runner.Advance(59min);
  EXPECT_EQ(History().size(), 3u) << "the loop first runs an hour after start";
  runner.Advance(1min);
  EXPECT_THAT(History(), ElementsAre("new", "two days pinned"));
}

TEST_F(SettingsServiceTest, ClearAtQuitOnlyWhenAskedAndKeepsPinned) {
  AddClipAt("pinned", Now() - 10, /*pinned=*/true);
  AddClipAt("plain", Now() - 5);

  settings.ClearHistoryOnQuitIfNeeded();
  EXPECT_EQ(History().size(), 2u) << "not asked";

  SettingsData next = settings.GetSettings();
  next.ClearHistoryOnQuit = true;
  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  settings.ClearHistoryOnQuitIfNeeded();
  EXPECT_THAT(History(), ElementsAre("pinned"));
}

// --- Shortcuts ---

// Two recorders at once suspend once: a single resume brings every shortcut
// back, and a second one is harmless.
TEST_F(SettingsServiceTest, RecordingSuspendsEveryShortcutUntilAResume) {
  settings.SuspendGlobalShortcuts();
  settings.SuspendGlobalShortcuts();
  EXPECT_THAT(Live(), IsEmpty());

  // A save while recording only stores the bindings; they come with the resume.
  SettingsData next = settings.GetSettings();
  next.PlainPasteHotkey = "Control+Alt+P";
  ASSERT_TRUE(settings.UpdateSettings(next).has_value());
  EXPECT_THAT(Live(), IsEmpty());

  settings.ResumeGlobalShortcuts();
  runner.Advance(159ms);
  EXPECT_THAT(Live(), IsEmpty());
  runner.Advance(1ms);
  const std::vector<HotkeyChord> saved{kDefaultChords[0], HotkeyChord{2, mod::kControl | mod::kAlt, 'P'},
                                       kDefaultChords[2]};
  EXPECT_EQ(Live(), saved);

  log.Take();
  settings.ResumeGlobalShortcuts();
  runner.Advance(1s);
  EXPECT_EQ(Live(), saved);
  EXPECT_THAT(log.Take(), IsEmpty()) << "no unbalanced resume reaches the manager";
}

// A page reloaded or closed while recording sends no resume.
TEST_F(SettingsServiceTest, RecordingPauseEndsByItselfAfterAMinute) {
  settings.SuspendGlobalShortcuts();
  runner.Advance(30s);
  settings.SuspendGlobalShortcuts();  // a new recording: the minute starts again
  runner.Advance(kRecordingPauseLimit - 1s);
  EXPECT_THAT(Live(), IsEmpty());
  log.Take();
  runner.Advance(1s + hotkey::kResumeDelay);
  EXPECT_EQ(Live(), kDefaultChords);
  EXPECT_THAT(log.Take(), ::testing::Contains("hotkey: recording pause ended after 60 s without resume"));

  settings.SuspendGlobalShortcuts();  // the next recording pauses again
  EXPECT_THAT(Live(), IsEmpty());
  settings.ResumeGlobalShortcuts();
  runner.Advance(kRecordingPauseLimit);
  EXPECT_EQ(Live(), kDefaultChords);
}

TEST_F(SettingsServiceTest, ShortcutsReachTheirActions) {
  LinkSettingsClipHotkeys(&settings, &clips);
  clipboard.Copy("from the clipboard");
  keyboard.Press(platform::vk::kControl);
  keyboard.Press(platform::vk::kShift);
  keyboard.Press('V');
  keyboard.Release('V');
  keyboard.Release(platform::vk::kShift);
  keyboard.Release(platform::vk::kControl);
  runner.Advance(1s);  // the paste sequence's waits
  EXPECT_EQ(keyboard.TextOf(editor), "from the clipboard");

  LinkSettingsClipHotkeys(&settings, nullptr);  // without a clip service: nothing changes
}

TEST_F(SettingsServiceTest, PermissionStatusReportsTheShortcuts) {
  PermissionStatus status = settings.CheckPermissions();
  EXPECT_TRUE(settings.Hotkeys().Active()) << "started by the check";
  EXPECT_TRUE(status.HotkeysReady);
  EXPECT_EQ(status.Message, "快捷键可用");
  EXPECT_EQ(status.Platform, "windows");
  EXPECT_TRUE(status.Accessibility && status.InputMonitoring && status.PermissionsGranted);
  EXPECT_EQ(status.Hint, "");

  hotkeys.OwnElsewhere(mod::kAlt, 'C');
  settings.ApplyStoredHotkeys();
  status = settings.CheckPermissions();
  EXPECT_FALSE(status.HotkeysReady);
  EXPECT_EQ(status.Message, "部分快捷键注册失败：打开/关闭面板=Alt+C: Hot key is already registered.");
}

TEST_F(SettingsServiceTest, PermissionStatusWhileTheHookCannotStart) {
  hookPort.FailInstall("no hook");
  const PermissionStatus status = settings.CheckPermissions();
  EXPECT_FALSE(settings.Hotkeys().Active());
  EXPECT_FALSE(status.HotkeysReady);
  EXPECT_EQ(status.Message, "快捷键注册中…");
}

// --- Page calls ---

class SettingsPageCallsTest : public SettingsServiceTest {
 protected:
  SettingsPageCallsTest() { RegisterSettingsService(registry, settings); }

  Result<Json> Call(const std::string& method, Json args = Json::array()) {
    return registry.Call("SettingsService." + method, args);
  }

  shell::ServiceRegistry registry;
};

TEST_F(SettingsPageCallsTest, MethodsAreBoundUnderTheirNames) {
  EXPECT_THAT(registry.Methods(),
              ElementsAre("SettingsService.CheckPermissions", "SettingsService.CountTrimmedBy",
                          "SettingsService.GetSettings",
                          "SettingsService.OpenAccessibilitySettings", "SettingsService.OpenSettings",
                          "SettingsService.RequestAccessibility", "SettingsService.ResumeGlobalShortcuts",
                          "SettingsService.SuspendGlobalShortcuts", "SettingsService.ToggleSettings",
                          "SettingsService.UpdateSettings"));
  EXPECT_EQ(Call("RequestAccessibility").value(), Json(true));
  EXPECT_EQ(Call("OpenAccessibilitySettings").error().message, "unsupported platform");
  EXPECT_EQ(Call("CountTrimmedBy", Json::array({500, "forever"})).value(), Json(0));
}

TEST_F(SettingsPageCallsTest, SettingsTravelAsJSONWithEveryKey) {
  Result<Json> got = Call("GetSettings");
  ASSERT_TRUE(got.has_value());
  std::vector<std::string> names;
  for (const auto& [key, value] : got->items()) names.push_back(key);
  EXPECT_THAT(names, ElementsAre("queueEnabled", "queuePinWindow", "queueMode", "queueDedup", "maxHistory",
                                 "windowWidth", "windowHeight", "toggleHotkey", "plainPasteHotkey",
                                 "pastePreviousHotkey", "winV", "launchAtLogin", "excludedApps", "historyRetention",
                                 "clearHistoryOnQuit", "previewHoverEnabled", "previewHoverDelayMs",
                                 "previewSpaceEnabled", "maxTextMb", "collectSecrets", "redactSecrets",
                                 "updateOnReuse", "language", "usageStatsEnabled", "theme"));

  Json record = *got;
  record["theme"] = "dark";
  ASSERT_TRUE(Call("UpdateSettings", Json::array({record})).has_value());
  EXPECT_EQ(Stored(keys::kTheme), "dark");
  EXPECT_EQ(Call("GetSettings").value()["theme"], "dark");

  record["maxTextMb"] = 513;
  EXPECT_EQ(Call("UpdateSettings", Json::array({record})).error().message, "文本大小上限必须在 0–512 MB 之间");

  // A record the page did not fill is refused, not saved with made-up values.
  const struct {
    std::function<void(Json&)> change;
    const char* want;
  } broken[] = {
      {[](Json& r) { r.erase("collectSecrets"); }, "settings: \"collectSecrets\" is missing"},
      {[](Json& r) { r["maxTextMb"] = 1.5; }, "settings: \"maxTextMb\" must be an integer, got number"},
      {[](Json& r) { r["winV"] = "true"; }, "settings: \"winV\" must be a boolean, got string"},
      {[](Json& r) { r["maxHistory"] = UINT64_MAX; }, "settings: \"maxHistory\" is out of range"},
      {[](Json& r) { r = Json::array(); }, "settings must be an object, got array"},
  };
  for (const auto& c : broken) {
    Json bad = *got;
    c.change(bad);
    const Result<Json> refused = Call("UpdateSettings", Json::array({bad}));
    ASSERT_FALSE(refused.has_value()) << c.want;
    EXPECT_EQ(refused.error().message, std::string("SettingsService.UpdateSettings: argument 1: ") + c.want);
  }
  EXPECT_EQ(Stored(keys::kTheme), "dark");
}

TEST_F(SettingsPageCallsTest, PermissionStatusAsJSON) {
  const Result<Json> got = Call("CheckPermissions");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->dump(),
            R"({"accessibility":true,"inputMonitoring":true,"hotkeysReady":true,"permissionsGranted":true,)"
            R"("platform":"windows","message":"快捷键可用","hint":""})");
}

TEST_F(SettingsPageCallsTest, RecordingCallsPauseTheShortcuts) {
  ASSERT_TRUE(Call("SuspendGlobalShortcuts").has_value());
  EXPECT_THAT(Live(), IsEmpty());
  ASSERT_TRUE(Call("ResumeGlobalShortcuts").has_value());
  runner.Advance(160ms);
  EXPECT_EQ(Live(), kDefaultChords);
}

}  // namespace
}  // namespace kv::services
