/*
 * Checks the toast's size and placement. measureToast asks a caller-supplied measurer for the text
 * width and derives a fixed-height size from it. positionBottomRight puts a toast of that size in
 * the work area's bottom-right corner unless the cursor is near that spot.
 */
#include "hud/toast.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "print.h"

namespace kv::hud {
namespace {

// The expected width is the text width plus 28, kept between 200 and 420, with a height of 44; for
// example, 250 gives 278. INT_MAX must cap at 420 rather than wrap, and text that cannot be
// measured takes the minimum. The measurer must be called exactly once, with the text unchanged.
TEST(MeasureToastTest, WidthIsTextPlusPaddingWithinLimits) {
  const struct {
    const char* name;
    std::optional<int> textWidth;
    int want;
  } cases[] = {
      {"narrow text keeps the minimum", 100, 200},
      {"just at the minimum", 172, 200},
      {"in between", 250, 278},
      {"just at the maximum", 392, 420},
      {"wide text is capped", 1000, 420},
      {"huge width does not overflow", INT_MAX, 420},
      {"cannot measure", std::nullopt, 200},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    const Size got = measureToast("✓  已入队 #1 · x", [&](std::string_view t) {
      asked.emplace_back(t);
      return c.textWidth;
    });
    EXPECT_EQ(got, (Size{c.want, 44})) << c.name;
    EXPECT_EQ(asked, std::vector<std::string>{"✓  已入队 #1 · x"}) << c.name;
  }
}

// An empty text never reaches the measurer and takes the minimum size.
TEST(MeasureToastTest, EmptyTextIsNotMeasured) {
  bool asked = false;
  EXPECT_EQ(measureToast("", [&](std::string_view) {
              asked = true;
              return std::optional<int>(300);
            }),
            (Size{200, 44}));
  EXPECT_FALSE(asked);
}

// The spot is 16 px inside the corner: 1920 - 16 - 300 = 1604 and 1040 - 16 - 44 = 980. A cursor
// within 12 px of it moves the toast to 16 px below the work area's top. In the narrow case, x is
// held at the left edge plus 16.
TEST(ToastPositionTest, BottomRightUnlessTheCursorIsThere) {
  const Rect primary{0, 0, 1920, 1040};
  const Size size{300, 44};
  // On the primary work area the toast's spot is (1604, 980) - (1904, 1024);
  // the cursor moves it to the top within 12 px of that, edges included.
  const struct {
    const char* name;
    Rect work;
    Point cursor;
    Point want;
  } cases[] = {
      {"cursor elsewhere", primary, {500, 500}, {1604, 980}},
      {"cursor near the corner", primary, {1910, 1030}, {1604, 16}},
      {"cursor on the toast", primary, {1700, 1000}, {1604, 16}},
      {"left slack edge", primary, {1592, 1000}, {1604, 16}},
      {"left of the slack", primary, {1591, 1000}, {1604, 980}},
      {"right slack edge", primary, {1916, 1000}, {1604, 16}},
      {"right of the slack", primary, {1917, 1000}, {1604, 980}},
      {"top slack edge", primary, {1700, 968}, {1604, 16}},
      {"above the slack", primary, {1700, 967}, {1604, 980}},
      {"bottom slack edge", primary, {1700, 1036}, {1604, 16}},
      {"below the slack", primary, {1700, 1037}, {1604, 980}},
      {"monitor left of the primary", {-1920, 0, 0, 1040}, {-500, 300}, {-316, 980}},
      {"monitor left, cursor at its corner", {-1920, 0, 0, 1040}, {-100, 1000}, {-316, 16}},
      {"offset monitor on the right", {1920, 200, 4480, 1640}, {4300, 1600}, {4164, 216}},
      {"monitor above the primary", {0, -1080, 1920, -40}, {10, -500}, {1604, -100}},
      {"work area narrower than the toast", {0, 0, 250, 600}, {10, 10}, {16, 540}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(positionBottomRight(size, c.cursor, c.work), c.want) << c.name;
  }
}

// With no cursor the toast goes to (16, 16); with no work area it goes 16 px right of and below
// the cursor.
TEST(ToastPositionTest, FallsBackWithoutCursorOrWorkArea) {
  EXPECT_EQ(positionBottomRight({300, 44}, std::nullopt, Rect{0, 0, 1920, 1040}), (Point{16, 16}));
  EXPECT_EQ(positionBottomRight({300, 44}, Point{-700, 40}, std::nullopt), (Point{-684, 56}));
}

}  // namespace
}  // namespace kv::hud
