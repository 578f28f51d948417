/*
 * Checks MonitorScale, built from a work area and a dpi, which converts between screen pixels and
 * DIPs counted from the work area's top-left corner. The cases show positions truncated toward
 * zero and sizes rounded to the nearest pixel. Measured lengths are rounded up, and results
 * saturate at the int limits.
 */
#include "hud/scaling.h"

#include <gtest/gtest.h>

#include <limits>

#include "print.h"

namespace kv::hud {
namespace {

TEST(MonitorScaleTest, ConvertsBetweenScreenPixelsAndTheMonitorsDips) {
  const struct {
    const char* name;
    Rect work;
    int dpi;
    Point screen;
    Point wantDips;
    Rect dips;
    Rect wantScreen;
  } cases[] = {
      // At 96 dpi DIPs are pixels counted from the work area's corner.
      {"100 %", {0, 0, 1920, 1040}, 96, {500, 700}, {500, 700}, {1704, 980, 1904, 1024}, {1704, 980, 1904, 1024}},
      {"150 %", {0, 0, 1920, 1040}, 144, {500, 700}, {333, 466}, {1064, 633, 1264, 677}, {1596, 949, 1896, 1015}},
      {"125 %, odd sizes round to the nearest pixel", {0, 0, 1920, 1040}, 120, {5, 5}, {4, 4}, {1, 1, 2, 4}, {1, 1, 2, 5}},
      {"monitor left of the primary", {-1920, 0, 0, 1040}, 144, {-1, 0}, {1279, 0}, {10, 10, 210, 54},
       {-1905, 15, -1605, 81}},
      {"point left of the work area", {100, 0, 1380, 984}, 144, {97, 0}, {-2, 0}, {-2, 0, 0, 0}, {97, 0, 100, 0}},
      {"unknown dpi counts as 96", {1920, 0, 3200, 984}, 0, {2000, 50}, {80, 50}, {80, 50, 100, 60}, {2000, 50, 2020, 60}},
  };
  // At 150 %, 700 px becomes 700 * 96 / 144 = 466.7, cut to 466. The DIP rect's top 633 becomes
  // 949.5, giving 949, while its height 44 becomes 66, so the bottom is 1015.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MonitorScale scale(c.work, c.dpi);
    EXPECT_EQ(scale.ToDips(c.screen), c.wantDips);
    EXPECT_EQ(scale.ToScreen(c.dips), c.wantScreen);
  }
}

// 1040 px at 144 dpi is 693.3 DIPs, cut to 693; the third work area's 1440 px height at 192 dpi
// halves to 720.
TEST(MonitorScaleTest, WorkAreaStartsAtTheOriginInDips) {
  EXPECT_EQ(MonitorScale({1920, 0, 3200, 984}, 96).WorkInDips(), (Rect{0, 0, 1280, 984}));
  EXPECT_EQ(MonitorScale({0, 0, 1920, 1040}, 144).WorkInDips(), (Rect{0, 0, 1280, 693}));
  EXPECT_EQ(MonitorScale({-2560, -40, 0, 1400}, 192).WorkInDips(), (Rect{0, 0, 1280, 720}));
}

// 316 px at 144 dpi is 210.7 DIPs and must become 211, because 210 DIPs scale back to only 315 px.
// -3 px gives -2, since rounding up goes toward zero for negatives.
TEST(MonitorScaleTest, MeasuredLengthsRoundUpSoTheTextStillFits) {
  const struct {
    int dpi;
    int pixels;
    int wantDips;
  } cases[] = {
      {96, 315, 315}, {144, 315, 210}, {144, 316, 211}, {120, 1, 1}, {192, 0, 0}, {144, -3, -2},
  };
  for (const auto& c : cases) {
    const MonitorScale scale({0, 0, 1920, 1040}, c.dpi);
    const int dips = scale.LengthToDips(c.pixels);
    EXPECT_EQ(dips, c.wantDips) << c.pixels << " px at " << c.dpi << " dpi";
    if (c.pixels > 0) {
      EXPECT_GE(scale.ToScreen(Rect::At({0, 0}, {dips, 1})).Width(), c.pixels) << "scaled back it still fits";
    }
  }
}

// At 288 dpi the factor is 3, so INT_MAX times 3 would overflow. In the second call, the offset
// from a work area starting at INT_MIN exceeds the int range as well.
TEST(MonitorScaleTest, FarOffCoordinatesSaturateInsteadOfOverflowing) {
  const MonitorScale scale({0, 0, 1920, 1040}, 288);
  const Rect huge{0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
  EXPECT_EQ(scale.ToScreen(huge).right, std::numeric_limits<int>::max());
  EXPECT_EQ(MonitorScale({std::numeric_limits<int>::min(), 0, 0, 10}, 96).ToDips(Point{std::numeric_limits<int>::max(), 0}).x,
            std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace kv::hud
