/*
 * Tests Overlays, which shows a one-line toast and a content preview through SimOverlays. It reads
 * monitors, the cursor and windows from SimDesktop and times the toast's hide on ManualTaskRunner.
 * Each test checks what the port recorded: visibility, text, screen bounds and the list of shows.
 * The worked sizes come from the sim's 7 px per character plus 28 px of padding, a toast width
 * between 200 and 420 px, and a 16 px margin, all scaled by monitor DPI.
 */
#include "hud/overlays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/manual_task_runner.h"
#include "platform/sim/desktop.h"
#include "platform/sim/overlays.h"
#include "print.h"

namespace kv::hud {
namespace {

using namespace std::chrono_literals;
using platform::WindowId;
using platform::sim::Monitor;

// One 1920 x 1080 monitor (work area 1920 x 1040) with the cursor in the
// middle; the sim measures 7 px per character.
class OverlaysTest : public ::testing::Test {
 protected:
  // Toast places on the default work area for widths 200 and 420.
  static constexpr Rect kNarrowToast{1704, 980, 1904, 1024};
  // The right and bottom edges sit 16 px inside the 1920 x 1040 work area, and the toast is 44 px
  // high.
  static constexpr Rect kWideToast{1484, 980, 1904, 1024};

  ManualTaskRunner runner;
  platform::sim::SimDesktop desktop;
  platform::sim::SimOverlays port;
  // Built without a UI-thread poster, so a hide runs as soon as the runner reaches it.
  Overlays overlays{port, desktop, runner};
};

TEST_F(OverlaysTest, ToastTextsAreCutToOneLine) {
  const std::string hundred(100, 'm');
  // Whitespace runs collapse to one space, and enqueue numbers are index + 1. The cut queue line
  // has 12 prefix characters, 36 q and an ellipsis: 49 × 7 + 28 = 371 px wide. A message keeps 80
  // characters before the ellipsis, and its 81 × 7 + 28 = 595 px is capped at 420 px; short texts
  // get the 200 px minimum.
  const struct {
    const char* name;
    std::function<void()> show;
    std::string wantText;
    Rect wantBounds;
  } cases[] = {
      {"enqueue", [&] { overlays.ShowEnqueue(0, "  hello\n\tworld  ", "zh-CN"); }, "✓  已入队 #1 · hello world", kNarrowToast},
      {"long queue text",
       [&] { overlays.ShowEnqueue(4, std::string(50, 'q'), "zh-CN"); },
       "✓  已入队 #5 · " + std::string(36, 'q') + "…",
       {1904 - (49 * 7 + 28), 980, 1904, 1024}},
      {"message", [&] { overlays.ShowMessage("队列已清空 · 已退出队列模式"); }, "队列已清空 · 已退出队列模式", kNarrowToast},
      {"long message", [&] { overlays.ShowMessage(hundred); }, std::string(80, 'm') + "…", kWideToast},
  };
  for (const auto& c : cases) {
    c.show();
    const platform::sim::OverlayState toast = port.Toast();
    EXPECT_TRUE(toast.visible) << c.name;
    EXPECT_EQ(toast.text, c.wantText) << c.name;
    EXPECT_EQ(toast.bounds, c.wantBounds) << c.name;
  }
}

// Each successful show restarts the hide timer. Traced through the numbers, the hide lands 2200 ms
// after the latest show: the second toast, shown at 1 s, disappears at 3.2 s and not before.
TEST_F(OverlaysTest, ToastHidesTwoSecondsAfterItsLatestShow) {
  overlays.ShowMessage("first");
  runner.Advance(1s);
  overlays.ShowMessage("second");
  runner.Advance(1200ms);
  EXPECT_TRUE(port.Toast().visible) << "the first toast's hide no longer counts";
  runner.Advance(999ms);
  EXPECT_TRUE(port.Toast().visible);
  runner.Advance(1ms);
  EXPECT_FALSE(port.Toast().visible);
  EXPECT_EQ(port.Toast().text, "second");
}

// A failed show and a blank text leave only one recorded show, and the first toast still hides on
// its own timer at 2.2 s.
TEST_F(OverlaysTest, AToastThatCannotBeShownKeepsTheCurrentOneAndItsTimer) {
  overlays.ShowMessage("shown");
  runner.Advance(1s);
  port.FailToast(true);
  overlays.ShowMessage("lost");
  port.FailToast(false);
  overlays.ShowMessage(" \n\t ");  // nothing left to show
  EXPECT_EQ(port.Toast().shows.size(), 1u);

  runner.Advance(1200ms);
  EXPECT_FALSE(port.Toast().visible);
  EXPECT_EQ(port.Toast().text, "shown");
}

TEST_F(OverlaysTest, AStaleHideWaitingForTheUiThreadSparesANewerToast) {
  std::vector<std::function<void()>> uiQueue;
  // The fourth argument queues UI work instead of running it, so the test decides when each hide
  // executes.
  Overlays onUi{port, desktop, runner, [&](std::function<void()> f) { uiQueue.push_back(std::move(f)); }};

  onUi.ShowMessage("first");
  runner.Advance(2200ms);
  ASSERT_EQ(uiQueue.size(), 1u);
  EXPECT_TRUE(port.Toast().visible) << "hidden only on the UI thread";
  onUi.ShowMessage("second");
  // The stale hide from the first toast runs after the second toast is shown, and it leaves the
  // second toast visible.
  uiQueue.front()();
  EXPECT_TRUE(port.Toast().visible);

  runner.Advance(2200ms);
  ASSERT_EQ(uiQueue.size(), 2u);
  // The second toast's own hide does take it down.
  uiQueue.back()();
  EXPECT_FALSE(port.Toast().visible);
}

TEST_F(OverlaysTest, ToastAvoidsTheCursorAndFollowsItsMonitor) {
  // The second monitor's work area spans x 1920 to 3200 and y 0 to 984.
  desktop.SetMonitors({{.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}},
                       {.bounds = {1920, 0, 3200, 1024}, .workArea = {1920, 0, 3200, 984}}});
  const struct {
    const char* name;
    std::optional<Point> cursor;
    bool measurable;
    Rect want;
  } cases[] = {
      {"cursor elsewhere", Point{500, 500}, true, kNarrowToast},
      {"cursor in the bottom-right corner", Point{1910, 1030}, true, {1704, 16, 1904, 60}},
      {"cursor on the second monitor", Point{2500, 500}, true, {2984, 924, 3184, 968}},
      {"cursor unreadable", std::nullopt, true, {16, 16, 216, 60}},
      {"text cannot be measured", Point{500, 500}, false, kNarrowToast},
  };
  // A cursor in the usual bottom-right spot pushes the toast to the top of the work area. A toast
  // with the cursor on the second monitor goes to that monitor's corner. With no readable cursor
  // it goes to the top-left of the primary work area, and failed measuring falls back to the 200
  // px width.
  for (const auto& c : cases) {
    desktop.SetCursor(c.cursor);
    port.FailMeasure(!c.measurable);
    overlays.ShowMessage("toast");
    EXPECT_EQ(port.Toast().bounds, c.want) << c.name;
  }
  desktop.SetMonitors({});
  desktop.SetCursor(Point{100, 200});
  overlays.ShowMessage("no monitor");
  // Without any monitor, the toast is placed 16 px right of and below the cursor.
  EXPECT_EQ(port.Toast().bounds, (Rect{116, 216, 316, 260})) << "without a work area";
}

// The 460 px preview goes 10 px beside the panel, on its monitor and on the side with room. A
// panel as wide as the primary leaves no room on either side, so the preview is centred at (1920 −
// 460) / 2 = 730 and ends 10 px above the panel. The top is clamped 8 px inside the work area.
TEST_F(OverlaysTest, PreviewGoesBesideThePanelOnThePanelsMonitor) {
  desktop.SetMonitors({{.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}},
                       {.bounds = {1920, 0, 3200, 1024}, .workArea = {1920, 0, 3200, 984}}});
  const struct {
    const char* name;
    Rect panel;
    Rect want;
  } cases[] = {
      {"panel at the right edge of the primary", {1550, 100, 1910, 700}, {1080, 8, 1540, 728}},
      {"panel at the left edge of the second", {1940, 200, 2300, 800}, {2310, 8, 2770, 728}},
      {"panel as wide as the primary", {10, 500, 1910, 900}, {730, 8, 1190, 490}},
  };
  for (const auto& c : cases) {
    const WindowId panel = desktop.OpenWindow(desktop.OwnProcessId(), c.panel);
    EXPECT_TRUE(overlays.ShowContentPreview("entry", "zh-CN", panel, 40, 30)) << c.name;
    EXPECT_EQ(port.Preview().bounds, c.want) << c.name;
  }
  overlays.HideContentPreview();
  EXPECT_FALSE(port.Preview().visible);
}

// At 150 % the layout's DIPs become 1.5 px: margins, sizes, the text's room
// and the page's row position all scale with the monitor.
TEST_F(OverlaysTest, OverlaysScaleWithTheirMonitorsDpi) {
  desktop.SetMonitors({{.bounds = {0, 0, 1920, 1080}, .workArea = {0, 0, 1920, 1040}},
                       {.bounds = {1920, 0, 3200, 1024}, .workArea = {1920, 0, 3200, 984}}});
  // 144 dpi is a scale of 1.5: the 200 px minimum toast becomes 300 px, the 420 px maximum 630 px,
  // and the 44 px height 66 px.
  port.SetMonitorDpi(144);
  const struct {
    const char* name;
    Point cursor;
    std::string text;
    Rect want;
  } toasts[] = {
      {"short text", {500, 500}, "toast", {1596, 949, 1896, 1015}},
      // 30 characters are 315 px at 144 dpi: 210 DIPs + 28, the text keeps its 315 px.
      {"text wider than the minimum", {500, 500}, std::string(30, 'm'), {1539, 949, 1896, 1015}},
      {"text at the maximum", {500, 500}, std::string(100, 'm'), {1266, 949, 1896, 1015}},
      {"cursor in the bottom-right corner", {1910, 1030}, "toast", {1596, 24, 1896, 90}},
      {"second monitor", {2500, 500}, "toast", {2875, 894, 3175, 960}},
  };
  for (const auto& c : toasts) {
    desktop.SetCursor(c.cursor);
    overlays.ShowMessage(c.text);
    EXPECT_EQ(port.Toast().bounds, c.want) << c.name;
  }

  const struct {
    const char* name;
    Rect panel;
    double rowTop;
    Rect want;
  } previews[] = {
      {"panel at the right edge", {1550, 100, 1910, 700}, 40, {844, 12, 1534, 864}},
      // The row's centre, 55 CSS px down, is 82 px below the panel's top.
      {"centred on the hovered row", {1550, 450, 1910, 1000}, 40, {844, 106, 1534, 958}},
  };
  // The preview is 460 × 1.5 = 690 px wide. In the second case it is centred on the row: 450 + 82
  // = 532, which is also the midpoint of 106 and 958.
  for (const auto& c : previews) {
    const WindowId panel = desktop.OpenWindow(desktop.OwnProcessId(), c.panel);
    EXPECT_TRUE(overlays.ShowContentPreview("entry", "zh-CN", panel, c.rowTop, 30)) << c.name;
    EXPECT_EQ(port.Preview().bounds, c.want) << c.name;
  }
}

// Each "长x" pair is four UTF-8 bytes, so the expected text keeps the first 20000 pairs (80000
// bytes) and then a truncation notice.
TEST_F(OverlaysTest, PreviewOfAVeryLongEntryIsCutWithANotice) {
  const WindowId panel = desktop.OpenWindow(desktop.OwnProcessId(), {500, 100, 860, 700});
  std::string text;
  for (int i = 0; i < 25000; ++i) text += "长x";
  ASSERT_TRUE(overlays.ShowContentPreview(text, "zh-CN", panel, 0, 30));
  EXPECT_EQ(port.Preview().text, text.substr(0, 20000 * 4) + "\n\n…（内容过长，已截断）");
}

// Each case must answer false and record no show: panel id 0, empty text, an embedded NUL, a
// closed panel window, no monitor, or a failing port.
TEST_F(OverlaysTest, PreviewAnswersFalseWhenItCannotBeShown) {
  const WindowId panel = desktop.OpenWindow(desktop.OwnProcessId(), {500, 100, 860, 700});
  const WindowId closed = desktop.OpenWindow(desktop.OwnProcessId());
  desktop.CloseWindow(closed);
  const struct {
    const char* name;
    WindowId panel;
    std::string text;
    bool noMonitors;
    bool portFails;
  } cases[] = {
      {"no panel handle", 0, "entry", false, false},
      {"empty text", panel, "", false, false},
      {"zero character", panel, std::string("a\0b", 3), false, false},
      {"panel window gone", closed, "entry", false, false},
      {"no monitor", panel, "entry", true, false},
      {"overlay fails", panel, "entry", false, true},
  };
  for (const auto& c : cases) {
    // The monitor list is reset in each case, so only the no-monitor case lacks one.
    desktop.SetMonitors(c.noMonitors ? std::vector<Monitor>{}
                                     : std::vector<Monitor>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}});
    port.FailPreview(c.portFails);
    EXPECT_FALSE(overlays.ShowContentPreview(c.text, "zh-CN", c.panel, 0, 30)) << c.name;
    EXPECT_TRUE(port.Preview().shows.empty()) << c.name;
  }
}

}  // namespace
}  // namespace kv::hud
