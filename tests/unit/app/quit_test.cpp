// The quit guard keeps the program in the tray; only the tray's quit item
// ends it, and the shut-down then runs in order.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/quit_guard.h"
#include "app_harness.h"
#include "coordinator/coordinator.h"
#include "i18n/texts.h"
#include "store/settings_keys.h"

namespace kv::app::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

std::string quitItem() { return std::string(i18n::TrayTextsFor(i18n::kLangChinese).quitItem); }

TEST(QuitTest, EveryQuitButTheTraysIsRefused) {
  AppHarness h;
  h.Start();

  EXPECT_FALSE(h.shell.Quit());
  EXPECT_FALSE(h.shell.Quit());
  EXPECT_EQ(h.log.StartingWith(kBlockedQuitLine).size(), 2u);
  EXPECT_FALSE(h.shell.Ended());
  EXPECT_FALSE(h.Exited());

  // Still fully alive: copies are captured.
  h.Copy("after the refused quits");
  EXPECT_THAT(h.History(), ElementsAre("after the refused quits"));
}

TEST(QuitTest, TrayQuitShutsDownAndClearsUnpinnedHistoryWhenAsked) {
  AppHarness h;
  h.Seed([](store::Store& s) { ASSERT_TRUE(s.SetBoolSetting(store::keys::kClearHistoryOnQuit, true)); });
  h.Start();
  h.Copy("keep");
  h.Copy("drop");
  auto clips = h.Store()->ListHistory(0, 10, "");
  ASSERT_TRUE(clips.has_value());
  ASSERT_EQ(clips->size(), 2u);
  ASSERT_TRUE(h.Store()->Pin(clips->back().ID, true));
  h.Advance(1s);
  ASSERT_TRUE(h.keyboardHook.Installed());
  const clipwatcher::Stats before = h.Program().Coordinator().GetWatcher().Stats();

  ASSERT_TRUE(h.shell.ClickMenuItem(quitItem()));
  EXPECT_EQ(h.WaitForExit(), 0);
  EXPECT_TRUE(h.log.Has("Kelvarine: app.Run returned"));
  EXPECT_FALSE(h.log.Has(std::string(kBlockedQuitLine)));
  EXPECT_FALSE(h.keyboardHook.Installed());
  EXPECT_TRUE(h.hotkeys.Live().empty());

  // The watcher no longer listens.
  h.clipboard.Copy("after quit");
  EXPECT_EQ(h.Program().Coordinator().GetWatcher().Stats(), before);

  // The database was closed after the clear: a fresh open sees the result.
  auto reopened = store::Store::Open(h.dir.path(), h.runner.clock());
  ASSERT_TRUE(reopened.has_value());
  auto left = (*reopened)->ListHistory(0, 10, "");
  ASSERT_TRUE(left.has_value());
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->front().Content, "keep");
}

}  // namespace
}  // namespace kv::app::testing
