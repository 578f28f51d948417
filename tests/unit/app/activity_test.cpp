// The once-a-minute clipboard activity line.

#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_service.h"
#include "app_harness.h"

namespace kv::app::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Checks ActivityLine, which turns two clipboard Stats snapshots and the queue length into a log
// line, and checks that the app logs that line once a minute only when something moved. Stats
// fields are given in the order seq, read, self, captured. The line shows the current totals, then
// the change since the previous snapshot for seq, read and captured, then the queue length. For
// example, 9−4=5, 7−3=4 and 5−2=3 in the later line. The result is nullopt when the snapshots are
// equal.
TEST(ActivityLineTest, TotalsAndDifferencesOrNothing) {
  using S = clipwatcher::Stats;
  struct Case {
    const char* name;
    S previous;
    S now;
    int queue;
    std::optional<std::string> line;
  };
  for (const Case& c : {
           Case{"nothing moved", {3, 3, 1, 2}, {3, 3, 1, 2}, 0, std::nullopt},
           Case{"first line: differences are the totals", {}, {4, 3, 1, 2}, 0,
                "clipboard: seq=4 read=3 self=1 captured=2 (last minute: seq=4 read=3 captured=2) queue=0"},
           Case{"later line", {4, 3, 1, 2}, {9, 7, 2, 5}, 3,
                "clipboard: seq=9 read=7 self=2 captured=5 (last minute: seq=5 read=4 captured=3) queue=3"},
           Case{"only self writes moved", {4, 3, 1, 2}, {4, 3, 2, 2}, 1,
                "clipboard: seq=4 read=3 self=2 captured=2 (last minute: seq=0 read=0 captured=0) queue=1"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ActivityLine(c.previous, c.now, c.queue), c.line);
  }
}

TEST(ActivityLineTest, LoggedEachMinuteWithActivityOnly) {
  AppHarness h;
  h.Start();
  const auto lines = [&] { return h.log.StartingWith("clipboard: "); };

  h.Advance(60s);
  EXPECT_TRUE(lines().empty()) << "a quiet minute writes nothing";

  // Copy takes a second, so 59 more seconds reach the minute tick at 120 s.
  h.Copy("one");  // a second passes
  h.Advance(59s);
  EXPECT_THAT(lines(),
              ElementsAre("clipboard: seq=1 read=1 self=0 captured=1 (last minute: seq=1 read=1 captured=1) queue=0"));

  // A minute with no copies adds no line.
  h.Advance(60s);
  EXPECT_EQ(lines().size(), 1u);

  h.Copy("two");
  h.Copy("three");
  // Two copies take two seconds, so 58 more reach the tick at 240 s. The differences are taken
  // against the previous line's totals: for example, seq 3−1=2.
  h.Advance(58s);
  EXPECT_THAT(lines(),
              ElementsAre("clipboard: seq=1 read=1 self=0 captured=1 (last minute: seq=1 read=1 captured=1) queue=0",
                          "clipboard: seq=3 read=3 self=0 captured=3 (last minute: seq=2 read=2 captured=2) queue=0"));
}

}  // namespace
}  // namespace kv::app::testing
