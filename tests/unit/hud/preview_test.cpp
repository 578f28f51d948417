/*
 * Checks placeContentPreview, which places a preview rectangle beside a panel inside a monitor's
 * work area and centres it vertically on a row given as an offset from the panel's top. Each Case
 * holds the inputs and the expected rectangle, and Check labels a mismatch with the case name. The
 * expected values keep an 8 px margin to the work area's edges and a 10 px gap to the panel. Width
 * is at most 460 and height is 82 % of the work area, capped at 720. When neither side leaves 160
 * px, the preview goes below or above the panel.
 */
#include "hud/preview.h"

#include <gtest/gtest.h>

#include <limits>

#include "print.h"

namespace kv::hud {
namespace {

struct Case {
  const char* name;
  Rect work;
  Rect panel;
  // Measured from the panel's top edge, not from the screen: panel top 300 + row 500 + half of 40
  // puts the row centre at 820.
  double rowTop;
  double rowHeight;
  Rect want;
};

void Check(const Case& c) {
  EXPECT_EQ(placeContentPreview(c.panel, c.work, c.rowTop, c.rowHeight), c.want) << c.name;
}

// Left-edge case traced: 370 + 10 gives left 380, and 460 more gives right 840. The row centre 820
// minus 360 would end at 1180, so the preview is pushed up to end at 1040 - 8 = 1032, with top
// 312.
TEST(PlaceContentPreviewTest, BesideThePanel) {
  const Rect screen{0, 0, 1920, 1040};  // 82 % of 1040 = 852, capped to 720
  const Case cases[] = {
      // Panel at the right edge: the left room (1532) wins, width capped at 460.
      {"left of a panel at the right edge", screen, {1550, 100, 1910, 700}, 50, 40, {1080, 8, 1540, 728}},
      {"right of a panel at the left edge", screen, {10, 300, 370, 900}, 500, 40, {380, 312, 840, 1032}},
      {"equal room goes right", screen, {780, 100, 1140, 700}, 300, 40, {1150, 60, 1610, 780}},
      {"side room of exactly 160", screen, {100, 100, 1742, 700}, 300, 40, {1752, 60, 1912, 780}},
      // Row centre 300.7 + 10.4 = 311.1 -> 311; -30.9 + 0.5 = -30.4 -> -30 (toward zero).
      {"centred on the row", {0, 0, 1920, 2000}, {10, 600, 370, 1400}, 300.7, 20.8, {380, 551, 840, 1271}},
      {"negative row truncates toward zero", {0, 0, 1920, 2000}, {10, 1000, 370, 1400}, -30.9, 1,
       {380, 610, 840, 1330}},
      {"short work area keeps 120 px", {0, 0, 1920, 100}, {10, 10, 370, 90}, 0, 20, {380, -28, 840, 92}},
      {"monitor left of the primary", {-1920, 0, 0, 1040}, {-370, 200, -10, 800}, 100, 40,
       {-840, 8, -380, 728}},
      {"monitor below, offset", {500, 1080, 2420, 2120}, {520, 1500, 880, 2000}, 400, 40,
       {890, 1392, 1350, 2112}},
  };
  for (const auto& c : cases) Check(c);
}

// In the first case both sides leave only 2 px, so the larger room below wins (1040 - 500 - 18 =
// 522). The preview is centred on the panel's middle, 960 - 230 = 730, and takes that room as its
// height instead of 720.
TEST(PlaceContentPreviewTest, AboveOrBelowWhenTheSidesAreTight) {
  const Rect screen{0, 0, 1920, 1040};
  const Case cases[] = {
      {"below a wide panel", screen, {20, 100, 1900, 500}, 0, 40, {730, 510, 1190, 1032}},
      {"above a wide panel", screen, {20, 600, 1900, 1000}, 0, 40, {730, 8, 1190, 590}},
      {"equal room goes below", screen, {20, 300, 1900, 740}, 0, 40, {730, 750, 1190, 1032}},
      {"side room of 159", screen, {100, 100, 1743, 700}, 0, 40, {691, 710, 1151, 1032}},
      {"centring rounds toward zero", {-1280, 0, 0, 1024}, {-1271, 100, -10, 600}, 0, 40,
       {-870, 610, -410, 1016}},
      {"narrow monitor", {2000, 0, 2300, 800}, {2010, 300, 2290, 500}, 0, 40, {2008, 510, 2292, 792}},
      {"no room anywhere", {0, 0, 1000, 800}, {0, 0, 1000, 800}, 0, 40, {270, 712, 730, 792}},
  };
  for (const auto& c : cases) Check(c);
}

// The row position arrives from the page; no value may break the arithmetic
// or push the preview off the work area.
TEST(PlaceContentPreviewTest, HostileRowPositionsStayOnTheWorkArea) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Rect screen{0, 0, 1920, 1040};
  const Rect panel{10, 300, 370, 900};
  // NaN and infinity are expected to land at the top edge, like a far-above row, while rows past
  // the int range end at the bottom edge.
  const Case cases[] = {
      {"not a number", screen, panel, kNaN, 40, {380, 8, 840, 728}},
      {"infinite height", screen, panel, 0, kInf, {380, 8, 840, 728}},
      {"far below", screen, panel, 1e300, 40, {380, 312, 840, 1032}},
      {"far above", screen, panel, -1e300, 40, {380, 8, 840, 728}},
      {"past the int range", screen, panel, 3e9, 0, {380, 312, 840, 1032}},
  };
  for (const auto& c : cases) Check(c);
}

}  // namespace
}  // namespace kv::hud
