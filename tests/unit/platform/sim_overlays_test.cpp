/*
 * Tests the simulated overlays. Toast text is measured at a fixed width per code point, scaled by
 * the DPI relative to 96. Measuring and showing can be made to fail. Each overlay keeps its last
 * text, bounds and visibility, plus a log of successful shows.
 */
#include "platform/sim/overlays.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::platform::sim {
namespace {

TEST(SimOverlaysTest, MeasuresCodePointsAtAFixedWidthScaledByTheDpi) {
  SimOverlays standard;
  // Default width is 7 per code point: 3 × 7 = 21 at 96 DPI, doubled to 42 at 192.
  EXPECT_EQ(standard.MeasureToastText("abc", 96), 21);
  // Six code points: the check mark, two spaces and three CJK characters.
  EXPECT_EQ(standard.MeasureToastText("✓  已入队", 96), 6 * 7) << "one width per code point, not per byte";
  EXPECT_EQ(standard.MeasureToastText("", 96), 0);
  EXPECT_EQ(standard.MeasureToastText("abc", 192), 42);

  // The constructor argument sets the per-code-point width, so 3 × 10 = 30.
  SimOverlays wide(10);
  EXPECT_EQ(wide.MeasureToastText("abc", 96), 30);
  wide.FailMeasure(true);
  EXPECT_EQ(wide.MeasureToastText("abc", 96), std::nullopt);

  EXPECT_EQ(standard.MonitorDpi({0, 0, 100, 100}), 96);
  standard.SetMonitorDpi(144);
  EXPECT_EQ(standard.MonitorDpi({0, 0, 100, 100}), 144);
}

TEST(SimOverlaysTest, RemembersShowsAndHidesOfEachOverlay) {
  SimOverlays overlays;
  EXPECT_TRUE(overlays.ShowToast("one", {0, 0, 200, 44}));
  EXPECT_TRUE(overlays.ShowToast("two", {10, 10, 210, 54}));
  // Hiding clears only visibility; text, bounds and the show log keep the last show.
  overlays.HideToast();
  EXPECT_TRUE(overlays.ShowPreview("text", {1, 2, 3, 4}));

  const OverlayState toast = overlays.Toast();
  EXPECT_FALSE(toast.visible);
  EXPECT_EQ(toast.text, "two");
  EXPECT_EQ(toast.bounds, (Rect{10, 10, 210, 54}));
  EXPECT_EQ(toast.shows, (std::vector<OverlayShow>{{"one", {0, 0, 200, 44}}, {"two", {10, 10, 210, 54}}}));

  const OverlayState preview = overlays.Preview();
  EXPECT_TRUE(preview.visible);
  EXPECT_EQ(preview.shows, (std::vector<OverlayShow>{{"text", {1, 2, 3, 4}}}));
  overlays.HidePreview();
  EXPECT_FALSE(overlays.Preview().visible);
}

TEST(SimOverlaysTest, AFailedShowLeavesTheOverlayAsItWas) {
  SimOverlays overlays;
  ASSERT_TRUE(overlays.ShowToast("shown", {0, 0, 200, 44}));
  // Failed shows are neither logged nor applied.
  overlays.FailToast(true);
  overlays.FailPreview(true);
  EXPECT_FALSE(overlays.ShowToast("lost", {5, 5, 205, 49}));
  EXPECT_FALSE(overlays.ShowPreview("lost", {1, 2, 3, 4}));

  EXPECT_TRUE(overlays.Toast().visible);
  EXPECT_EQ(overlays.Toast().text, "shown");
  EXPECT_EQ(overlays.Toast().shows.size(), 1u);
  EXPECT_FALSE(overlays.Preview().visible);
  EXPECT_TRUE(overlays.Preview().shows.empty());
}

}  // namespace
}  // namespace kv::platform::sim
