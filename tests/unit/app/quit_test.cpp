// The quit guard keeps the program in the tray; only the tray's quit item
// ends it, and the shut-down then runs in order.

#include <atomic>
#include <future>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/quit_guard.h"
#include "app/quit_watchdog.h"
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

// A task that waits for a loop the quit has stopped never sees its stop
// token: joining it would keep the process alive for good.
TEST(QuitTest, AQuitThatHangsEndsTheProcessAfterClosingTheStore) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> endedWith = -1;
  std::atomic<bool> storeClosedFirst = false;
  std::atomic<bool> loggedFirst = false;
  {
    AppHarness h;
    store::Store* store = nullptr;
    h.Build([&](Options& options) {
      options.quitDeadline = 50ms;
      options.endProcess = [&](int status) {
        auto read = store->GetByID(1);
        storeClosedFirst = !read && read.error().message == "store closed";
        loggedFirst = h.log.Has("quit: shut-down still running after 50 ms; ending the process");
        endedWith = status;
        release.set_value();
      };
    });
    h.Start();
    store = h.Store();
    h.runner.StartBlocking([released](std::stop_token) { released.wait(); });

    ASSERT_TRUE(h.shell.ClickMenuItem(quitItem()));
    EXPECT_EQ(h.WaitForExit(), 0);
  }  // the program goes: joining the stuck task waits for the watchdog
  EXPECT_EQ(endedWith, kQuitHungStatus);
  EXPECT_TRUE(storeClosedFirst);
  EXPECT_TRUE(loggedFirst);
}

}  // namespace
}  // namespace kv::app::testing
