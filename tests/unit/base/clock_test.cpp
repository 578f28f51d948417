/*
 * Checks ManualClock, which keeps wall time in whole Unix seconds and a separate monotonic
 * duration. Advance moves both, and SetUnix moves only the wall time.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace std::chrono_literals;

// Wall time follows total elapsed time, not each step: 3 × 400 ms = 1200 ms gives 100 → 101, and 3
// s more (4200 ms in all) gives 104.
TEST(ManualClock, WallTimeAdvancesByWholeElapsedSeconds) {
  ManualClock clock(100);
  clock.Advance(400ms);
  clock.Advance(400ms);
  EXPECT_EQ(clock.NowUnix(), 100);
  clock.Advance(400ms);  // 1.2 s in all
  EXPECT_EQ(clock.NowUnix(), 101);
  EXPECT_EQ(clock.Monotonic(), 1200ms);
  clock.Advance(3s);
  EXPECT_EQ(clock.NowUnix(), 104);
}

TEST(ManualClock, SettingWallTimeLeavesMonotonicAlone) {
  ManualClock clock(100);
  clock.Advance(5s);
  // Moving wall time backwards must not move the monotonic clock.
  clock.SetUnix(50);
  EXPECT_EQ(clock.NowUnix(), 50);
  EXPECT_EQ(clock.Monotonic(), 5s);
}

}  // namespace
}  // namespace kv
