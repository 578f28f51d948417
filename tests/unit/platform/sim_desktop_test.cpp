/*
 * Checks SimDesktop, which simulates processes, windows, the foreground window, the cursor and
 * monitor work areas for tests. A process is started first and windows are opened for it. A closed
 * window then answers every query as absent. Monitors are set as pairs of bounds and work area,
 * and points and windows are mapped to a work area by containment or, failing that, by nearness.
 */
#include "platform/sim/desktop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv::platform::sim {
namespace {

TEST(SimDesktopTest, ProcessesOwnWindowsUntilTheyClose) {
  SimDesktop desktop;
  const ProcessId editor = desktop.StartProcess("C:\\Tools\\editor.exe");
  // A process without a readable executable path; its path query gives nullopt, as does process id
  // 0.
  const ProcessId elevated = desktop.StartProcess(std::nullopt);
  EXPECT_NE(editor, elevated);
  EXPECT_NE(editor, desktop.OwnProcessId());
  EXPECT_EQ(desktop.ProcessExecutablePath(editor), "C:\\Tools\\editor.exe");
  EXPECT_EQ(desktop.ProcessExecutablePath(elevated), std::nullopt);
  EXPECT_EQ(desktop.ProcessExecutablePath(0), std::nullopt);
  EXPECT_TRUE(desktop.ProcessExecutablePath(desktop.OwnProcessId()).has_value());

  const WindowId window = desktop.OpenWindow(editor, {10, 20, 410, 320});
  EXPECT_TRUE(desktop.IsWindow(window));
  EXPECT_EQ(desktop.WindowProcess(window), editor);
  EXPECT_EQ(desktop.WindowRect(window), (Rect{10, 20, 410, 320}));
  EXPECT_EQ(desktop.ForegroundWindow(), 0u) << "opening does not take the foreground";

  desktop.SetForeground(window);
  EXPECT_EQ(desktop.ForegroundWindow(), window);
  // Closing also clears the foreground, and the closed window's process then reads as 0.
  desktop.CloseWindow(window);
  EXPECT_FALSE(desktop.IsWindow(window));
  EXPECT_EQ(desktop.WindowProcess(window), 0u);
  EXPECT_EQ(desktop.WindowRect(window), std::nullopt);
  EXPECT_EQ(desktop.WorkAreaOfWindow(window), std::nullopt);
  EXPECT_EQ(desktop.ForegroundWindow(), 0u);
}

// Every activation attempt is logged, including the one for a closed window and the refused one,
// which is why b appears twice.
TEST(SimDesktopTest, ActivationsAreRecordedAndCanBeRefused) {
  SimDesktop desktop;
  const ProcessId editor = desktop.StartProcess("editor");
  const WindowId a = desktop.OpenWindow(editor);
  const WindowId b = desktop.OpenWindow(editor);
  const WindowId closed = desktop.OpenWindow(editor);
  desktop.CloseWindow(closed);

  EXPECT_TRUE(desktop.ActivateWindow(a));
  EXPECT_EQ(desktop.ForegroundWindow(), a);
  EXPECT_FALSE(desktop.ActivateWindow(closed));
  EXPECT_EQ(desktop.ForegroundWindow(), a);

  desktop.RefuseActivation(true);
  EXPECT_FALSE(desktop.ActivateWindow(b));
  EXPECT_EQ(desktop.ForegroundWindow(), a);
  desktop.RefuseActivation(false);
  EXPECT_TRUE(desktop.ActivateWindow(b));
  EXPECT_EQ(desktop.ForegroundWindow(), b);

  EXPECT_EQ(desktop.Activations(), (std::vector<WindowId>{a, closed, b, b}));
}

// MoveWindow sets the top-left corner and keeps the size: a 400 x 300 window moved to (-300, 50)
// ends at (100, 350).
TEST(SimDesktopTest, MovingAWindowKeepsItsSize) {
  SimDesktop desktop;
  const WindowId window = desktop.OpenWindow(desktop.OwnProcessId(), {10, 20, 410, 320});
  desktop.MoveWindow(window, {-300, 50});
  EXPECT_EQ(desktop.WindowRect(window), (Rect{-300, 50, 100, 350}));

  desktop.SetWindowRect(window, {0, 0, 0, 0});
  desktop.MoveWindow(window, {7, 8});
  EXPECT_EQ(desktop.WindowRect(window), (Rect{7, 8, 7, 8})) << "a window not laid out yet stays empty";

  desktop.CloseWindow(window);
  desktop.MoveWindow(window, {1, 1});
  EXPECT_FALSE(desktop.IsWindow(window)) << "moving a closed window does not bring it back";
  EXPECT_EQ(desktop.WindowRect(window), std::nullopt);
}

TEST(SimDesktopTest, CursorCanBeUnreadable) {
  SimDesktop desktop;
  desktop.SetCursor(Point{5, 6});
  EXPECT_EQ(desktop.CursorPosition(), (Point{5, 6}));
  desktop.SetCursor(std::nullopt);
  EXPECT_EQ(desktop.CursorPosition(), std::nullopt);
}

// A primary monitor and a smaller one to its right, top edges aligned.
class SimDesktopMonitorsTest : public ::testing::Test {
 protected:
  // Each monitor's bounds extend 40 px below its work area, so a point there is on the monitor but
  // outside its work area.
  static constexpr Rect kPrimaryWork{0, 0, 1920, 1040};
  static constexpr Rect kSecondWork{1920, 0, 3200, 984};

  void SetUp() override {
    desktop.SetMonitors({{.bounds = {0, 0, 1920, 1080}, .workArea = kPrimaryWork},
                         {.bounds = {1920, 0, 3200, 1024}, .workArea = kSecondWork}});
  }

  SimDesktop desktop;
};

// A point inside a monitor's bounds, even on the task bar, maps to that monitor's work area. Other
// points go to the nearest monitor: (2500, 1050), 26 px below the second, picks it over the
// primary 580 px away.
TEST_F(SimDesktopMonitorsTest, PointsGoToTheMonitorTheyAreOnOrTheNearest) {
  const struct {
    const char* name;
    Point point;
    Rect want;
  } cases[] = {
      {"on the primary", {100, 100}, kPrimaryWork},
      {"last pixel of the primary", {1919, 500}, kPrimaryWork},
      {"first pixel of the second", {1920, 500}, kSecondWork},
      {"on the primary's task bar", {100, 1060}, kPrimaryWork},
      {"left of everything", {-500, 300}, kPrimaryWork},
      {"right of everything", {5000, 300}, kSecondWork},
      {"below the second, which is shorter", {2500, 1050}, kSecondWork},
      {"far below the second", {2300, 1500}, kSecondWork},
      {"far below the primary", {1800, 1500}, kPrimaryWork},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop.WorkAreaAt(c.point), c.want) << c.name;
}

// A window goes to the monitor it overlaps most: (1700..2000) has 220 px on the primary and 80 on
// the second. Windows off every monitor go to the nearest one.
TEST_F(SimDesktopMonitorsTest, WindowsGoToTheMonitorSharingMostAreaOrTheNearest) {
  const struct {
    const char* name;
    Rect window;
    Rect want;
  } cases[] = {
      {"inside the second", {2000, 100, 2400, 500}, kSecondWork},
      {"straddling, mostly on the primary", {1700, 100, 2000, 500}, kPrimaryWork},
      {"straddling, mostly on the second", {1850, 100, 2200, 500}, kSecondWork},
      {"off every screen to the right", {4000, 100, 4400, 500}, kSecondWork},
      {"off every screen to the left", {-900, 100, -500, 500}, kPrimaryWork},
  };
  for (const auto& c : cases) {
    const WindowId w = desktop.OpenWindow(desktop.OwnProcessId(), c.window);
    EXPECT_EQ(desktop.WorkAreaOfWindow(w), c.want) << c.name;
  }
}

// The mapping follows the window's current rectangle, not the one it was opened with.
TEST_F(SimDesktopMonitorsTest, AMovedWindowBelongsToTheMonitorItWasMovedTo) {
  const WindowId w = desktop.OpenWindow(desktop.OwnProcessId(), {100, 100, 500, 400});
  ASSERT_EQ(desktop.WorkAreaOfWindow(w), kPrimaryWork);
  desktop.MoveWindow(w, {2100, 100});
  EXPECT_EQ(desktop.WorkAreaOfWindow(w), kSecondWork);
}

// Once the monitor list is emptied, both queries return nullopt, even for a window opened earlier.
TEST_F(SimDesktopMonitorsTest, WithoutMonitorsEveryQueryFails) {
  const WindowId w = desktop.OpenWindow(desktop.OwnProcessId());
  desktop.SetMonitors({});
  EXPECT_EQ(desktop.WorkAreaAt({100, 100}), std::nullopt);
  EXPECT_EQ(desktop.WorkAreaOfWindow(w), std::nullopt);
}

}  // namespace
}  // namespace kv::platform::sim
