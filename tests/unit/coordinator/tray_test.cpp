// Tray texts in both languages, the menu and quitting from it.

#include <optional>
#include <string>
#include <vector>

#include "i18n/texts.h"
#include "coordinator_fixture.h"

namespace kv::coordinator::testing {
namespace {

using ::testing::ElementsAre;

// The cases show that NormalizeLang matches exactly, with no case folding and no trimming. Only
// "en", "en-US" and "en_US" give "en-US". "EN", "en-us", "en-GB", " en", the empty string and any
// other tag fall back to "zh-CN".
TEST(NormalizeLangTest, OnlyTheThreeEnglishSpellingsGiveEnglish) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"en", "en-US"},    {"en-US", "en-US"}, {"en_US", "en-US"}, {"EN", "zh-CN"},  {"en-GB", "zh-CN"},
      {"en-us", "zh-CN"}, {"", "zh-CN"},      {"zh-CN", "zh-CN"}, {" en", "zh-CN"}, {"fr", "zh-CN"},
  };
  // The input is quoted in the failure message so the empty case and the leading-space case can be
  // told apart.
  for (const auto& c : cases) EXPECT_EQ(i18n::NormalizeLang(c.in), c.want) << "\"" << c.in << "\"";
}

// Each test starts with a simulated tray already installed. quits counts how often the quit action
// given to SetupTrayMenu has run.
class TrayTest : public StoredCoordinatorTest {
 protected:
  TrayTest() {
    // The call waits for the UI thread, so the tray exists before the test body calls
    // SetupTrayMenu.
    sim.RunOnUIThreadAndWait([&] { coordinator.SetSystemTray(sim.NewTray()); });
  }

  // The menu as the user sees it: labels, "---" for separators.
  std::vector<std::string> Menu() const {
    // value() throws if no tray was installed, so the test fails instead of reading an empty menu.
    const std::optional<platform::sim::SimTrayState> tray = sim.Tray();
    std::vector<std::string> labels;
    for (const auto& item : tray.value().menu) labels.push_back(item.separator ? "---" : item.label);
    return labels;
  }

  std::string Tooltip() const { return sim.Tray()->tooltip; }

  int quits = 0;
};

// The cases share one store and run in order, so each stored value stays for the next case. The
// first case stores nothing, so it sees the state before any language was written.
TEST_F(TrayTest, MenuAndTooltipFollowTheStoredLanguage) {
  const struct {
    std::optional<std::string> stored;
    bool english;
  } cases[] = {
      {std::nullopt, false}, {"en", true},     {"en_US", true}, {"en-US", true},
      {"EN", false},         {"en-GB", false}, {"", false},     {"zh-CN", false},
  };
  for (const auto& c : cases) {
    if (c.stored) {
      ASSERT_TRUE(store->SetStringSetting(store::keys::kLanguage, *c.stored).has_value());
    }
    // Each pass sets the menu up again, and the test expects the texts to follow the language
    // stored at that moment.
    coordinator.SetupTrayMenu([this] { ++quits; });
    const std::string label = c.stored.value_or("(not stored)");
    if (c.english) {
      EXPECT_THAT(Menu(), ElementsAre("Settings…", "---", "Quit")) << label;
      EXPECT_EQ(Tooltip(), "Kelvarine - Clipboard Manager") << label;
    } else {
      EXPECT_THAT(Menu(), ElementsAre("设置…", "---", "退出")) << label;
      EXPECT_EQ(Tooltip(), "Kelvarine - 剪切板管理器") << label;
    }
  }
}

TEST_F(TrayTest, WithoutAStoreTheMenuIsChinese) {
  // With no store there is no stored language to read, so the menu takes the same fallback as an
  // unknown tag.
  coordinator.SetStore(nullptr);
  coordinator.SetupTrayMenu([this] { ++quits; });
  EXPECT_THAT(Menu(), ElementsAre("设置…", "---", "退出"));
}

TEST_F(TrayTest, ApplyLanguageRebuildsTheWholeMenu) {
  coordinator.SetupTrayMenu([this] { ++quits; });
  coordinator.ApplyLanguage("en-US");
  EXPECT_THAT(Menu(), ElementsAre("Settings…", "---", "Quit"));
  EXPECT_EQ(Tooltip(), "Kelvarine - Clipboard Manager");
  // "de" is not one of the English spellings, so ApplyLanguage falls back to Chinese, as
  // NormalizeLang does.
  coordinator.ApplyLanguage("de");
  EXPECT_THAT(Menu(), ElementsAre("设置…", "---", "退出"));

  // The rebuilt items still work.
  ASSERT_TRUE(sim.ClickMenuItem("退出"));
  EXPECT_EQ(quits, 1);
}

TEST_F(TrayTest, SettingsItemShowsTheSettingsWindow) {
  coordinator.SetupTrayMenu([this] { ++quits; });
  ASSERT_TRUE(sim.ClickMenuItem("设置…"));
  ASSERT_NE(coordinator.GetSettingsWindow(), nullptr);
  ASSERT_EQ(sim.Windows().size(), 1u);
  EXPECT_TRUE(sim.Windows()[0].visible);
  EXPECT_TRUE(sim.Windows()[0].focused);
}

TEST_F(TrayTest, QuitItemEndsTheProgramThoughClosingWindowsNeverDoes) {
  bool allowed = false;
  // The guard refuses to end the run until the quit action sets allowed. This is how the test
  // shows that closing windows alone never ends it.
  sim.SetQuitGuard([&] { return allowed; });
  coordinator.SetupTrayMenu([&] {
    ++quits;
    allowed = true;
    sim.Quit();
  });
  OpenPanel();
  coordinator.ShowSettings();
  sim.UserClose(panel);
  // Index 1 is the settings window, because the panel was opened first.
  sim.UserClose(sim.Windows()[1].handle);
  EXPECT_FALSE(sim.Ended());

  ASSERT_TRUE(sim.ClickMenuItem("退出"));
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(sim.Ended());
}

TEST_F(CoordinatorTest, TrayWorkWithoutATrayOrQuitActionDoesNothing) {
  // CoordinatorTest installs no tray, and the quit action is empty; neither call may create a
  // tray.
  coordinator.SetupTrayMenu({});
  coordinator.ApplyLanguage("en");
  EXPECT_EQ(sim.Tray(), std::nullopt);
}

}  // namespace
}  // namespace kv::coordinator::testing
