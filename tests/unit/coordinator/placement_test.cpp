// Placement of the panel next to the cursor.

#include <optional>
#include <vector>

#include "coordinator/winpos.h"
#include "coordinator_fixture.h"

namespace kv::coordinator::testing {
namespace {

using platform::sim::Monitor;

// Rects are left, top, right, bottom. For the bottom-right case: 1919 + 360 > 1920 gives x = 1920
// - 360 = 1560, and 1039 + 600 > 1040 gives y = 1040 - 600 = 440. On the left monitor: x = 0 - 360
// = -360 and y = 984 - 600 = 384. A window larger than the work area is pinned to its left and top
// edges.
TEST(PositionNearCursorTest, KeepsTheWindowInsideTheWorkArea) {
  const Rect fullHd{0, 0, 1920, 1040};
  const Rect leftOfPrimary{-1280, 0, 0, 984};
  const struct {
    const char* name;
    Point cursor;
    Size window;
    Rect work;
    Point want;
  } cases[] = {
      {"room to the right and below", {500, 300}, {360, 600}, fullHd, {500, 300}},
      {"bottom-right corner", {1919, 1039}, {360, 600}, fullHd, {1560, 440}},
      {"near the right edge only", {1800, 100}, {360, 600}, fullHd, {1560, 100}},
      {"monitor left of the primary", {-10, 900}, {360, 600}, leftOfPrimary, {-360, 384}},
      {"top-left of a monitor left of the primary", {-1280, 0}, {360, 600}, leftOfPrimary, {-1280, 0}},
      {"cursor outside the work area (on the task bar)", {700, 1060}, {360, 600}, fullHd, {700, 440}},
      {"window wider and taller than the work area: left and top win", {700, 500}, {2000, 1200}, fullHd, {0, 0}},
      {"window larger than a monitor at negative coordinates", {-5, 5}, {1400, 1000}, leftOfPrimary, {-1280, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PositionNearCursor(c.cursor, c.window, c.work), c.want) << c.name;
  }
}

// The wrapper reads the desktop: the monitor under the cursor decides.
class PlacementTest : public CoordinatorTest {
 protected:
  PlacementTest() {
    // A primary with a 40 px task bar, and a second monitor to its right that starts 200 px
    // higher, with a work area down to 960.
    desktop.SetMonitors({{.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}},
                         {.bounds = {1920, -200, 3840, 1000}, .workArea = {1920, -200, 3840, 960}}});
    OpenPanel();
  }

  // Places the panel and answers its top-left corner.
  Point Place() {
    // Run on the UI thread, because TearDown fails the test if any window call is made off it.
    sim.RunOnUIThreadAndWait([&] { PositionNearCursor(desktop, *coordinator.GetWindow()); });
    return TopLeft(panel);
  }
};

// On the second monitor, 3839, 959 gives x = 3840 - 360 = 3480 and y = 960 - 600 = 360. At 2000,
// -150 the point lies inside the second work area, so it is kept even though it is above the
// primary's top.
TEST_F(PlacementTest, UsesTheMonitorUnderTheCursor) {
  const struct {
    const char* name;
    Point cursor;
    Point want;
  } cases[] = {
      {"primary", {100, 900}, {100, 440}},
      {"second monitor, bottom-right", {3839, 959}, {3480, 360}},
      {"second monitor, above the primary's top", {2000, -150}, {2000, -150}},
  };
  for (const auto& c : cases) {
    desktop.SetCursor(c.cursor);
    EXPECT_EQ(Place(), c.want) << c.name;
  }
}

TEST_F(PlacementTest, AnEmptyWindowRectangleFallsBackToTheShellsSize) {
  // A zero-width, zero-height rect forces the wrapper to use the shell's own 360 x 600, which
  // gives the same 1560, 440 as a real rect would.
  desktop.SetWindowRect(panel, {100, 100, 100, 100});
  desktop.SetCursor(Point{1919, 1039});
  EXPECT_EQ(Place(), (Point{1560, 440}));
}

TEST_F(PlacementTest, LeavesTheWindowWhereItIsWhenTheDesktopCannotTell) {
  const Point start = TopLeft(panel);
  // With no cursor reading, the window is not moved.
  desktop.SetCursor(std::nullopt);
  EXPECT_EQ(Place(), start) << "cursor unreadable";

  desktop.SetCursor(Point{500, 500});
  // With the cursor known but no monitors, the window is not moved either.
  desktop.SetMonitors({});
  EXPECT_EQ(Place(), start) << "no monitor";
}

}  // namespace
}  // namespace kv::coordinator::testing
