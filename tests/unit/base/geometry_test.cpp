/*
 * Checks Rect, stored as left, top, right, bottom. Rect::At builds one from an origin and a size,
 * and Inset moves each edge inward. Coordinate arithmetic clamps at the ends of int instead of
 * overflowing.
 */
#include "base/geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(Geometry, OrdinaryRectanglesAreExact) {
  // At adds the size to the origin: 100 + 360 = 460 and -50 + 600 = 550.
  const Rect r = Rect::At({100, -50}, {360, 600});
  EXPECT_EQ(r, (Rect{100, -50, 460, 550}));
  EXPECT_EQ(r.Width(), 360);
  EXPECT_EQ(r.Height(), 600);
  // Left and top grow by their insets while right and bottom shrink: 110, -50 + 20 = -30, 460 - 30
  // = 430, 550 - 40 = 510.
  EXPECT_EQ(Inset(r, {10, 20, 30, 40}), (Rect{110, -30, 430, 510}));
}

// A window size of 2^31 or more read from the settings must not overflow.
TEST(Geometry, ArithmeticSaturatesAtTheEndsOfInt) {
  // 100 + kMax clamps to kMax, so the width is kMax - 100.
  const Rect huge = Rect::At({100, 100}, {kMax, kMax});
  EXPECT_EQ(huge, (Rect{100, 100, kMax, kMax}));
  EXPECT_EQ(huge.Width(), kMax - 100);

  EXPECT_EQ(Rect::At({-100, -100}, {kMin, kMin}), (Rect{-100, -100, kMin, kMin}));
  // kMax - kMin would be 2^32 - 1; it clamps to kMax. The next line clamps kMin - kMax to kMin.
  EXPECT_EQ((Rect{kMin, kMin, kMax, kMax}).Width(), kMax);
  EXPECT_EQ((Rect{kMax, kMax, kMin, kMin}).Height(), kMin);
  // Negative insets grow the rectangle: kMin - 10 clamps to kMin and kMax + 10 to kMax.
  EXPECT_EQ(Inset({kMin, 0, kMax, 0}, {-10, 0, -10, 0}), (Rect{kMin, 0, kMax, 0}));
}

}  // namespace
}  // namespace kv
