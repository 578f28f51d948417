// The delayed start of the global shortcuts: one attempt 200 ms after the
// services, then a retry every 2 s until the manager is active, at most 30.

#include <climits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_harness.h"
#include "services/settings_service.h"

namespace kv::app::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::StartsWith;

TEST(HotkeyStartTest, RetriesUntilActiveAtMostThirtyTimes) {
  struct Case {
    const char* name;
    size_t failingAttempts;  // attempts refused before the hook goes in
    size_t warnings;
  };
  for (const Case& c : {Case{"first attempt", 0, 0}, Case{"first retry", 1, 1}, Case{"fifth retry", 5, 5},
                        Case{"last retry", 30, 30}, Case{"never", SIZE_MAX, 31}}) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.keyboardHook.FailInstall("hook refused");
    h.Build([&](Options& o) {
      o.shellLog = [&h, &c, record = o.shellLog](std::string_view line) {
        record(line);
        if (h.ShellWarnings().size() == c.failingAttempts) h.keyboardHook.FailInstall("");
      };
    });
    if (c.failingAttempts == 0) h.keyboardHook.FailInstall("");
    h.Start();
    h.Advance(200ms + 40 * 2s);
    EXPECT_EQ(h.ShellWarnings().size(), c.warnings);
    EXPECT_THAT(h.ShellWarnings(), Each(StartsWith(std::string(kHotkeyWarning) + "hotkey: failed to install")));
    hotkey::Manager& manager = h.Program().Settings().Hotkeys();
    EXPECT_EQ(manager.Active(), c.warnings < 31);

    // Polling is over: a manager that stops now is not started again.
    h.keyboardHook.FailInstall("hook refused");
    manager.Stop();
    h.Advance(40 * 2s);
    EXPECT_EQ(h.ShellWarnings().size(), c.warnings);
  }
}

}  // namespace
}  // namespace kv::app::testing
