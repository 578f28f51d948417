// The GDI overlays: where they appear, that they never take the focus, and
// that they follow the DPI of their monitor.
#include "platform/windows/overlays.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/manual_task_runner.h"
#include "hud/overlays.h"
#include "platform/windows/desktop.h"
#include "win_test_support.h"

namespace kv::platform::windows {
namespace {

// GetClassNameW truncates at 63 characters plus the terminator, so the expected class names must
// be shorter than that.
std::wstring classOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The program is per-monitor DPI aware through its manifest; the test
// process declares the same, or the system would report 96 dpi everywhere.
class WinOverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override { SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2); }
};

TEST_F(WinOverlaysTest, BothOverlaysAppearAtTheirRectangleWithoutTakingTheFocus) {
  // A plain window is made the foreground first, so each case can check that showing an overlay
  // left it there.
  HWND focused = CreateWindowExW(0, L"STATIC", L"focused", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  ShowWindow(focused, SW_SHOW);
  SetForegroundWindow(focused);
  ASSERT_TRUE(testing::PumpUntil([&] { return GetForegroundWindow() == focused; }));

  WinOverlays overlays;
  // Each case pairs a show method with its window getter through member pointers, so one loop body
  // checks both overlays.
  const struct {
    const char* name;
    bool (WinOverlays::*show)(std::string_view, Rect);
    HWND__* (WinOverlays::*window)() const;
    const wchar_t* className;
    Rect bounds;
  } cases[] = {
      {"toast", &WinOverlays::ShowToast, &WinOverlays::ToastWindow, kToastClass, {600, 500, 900, 544}},
      {"preview", &WinOverlays::ShowPreview, &WinOverlays::PreviewWindow, kPreviewClass, {100, 120, 420, 380}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text mixes CJK, symbols and an ampersand, so the overlay gets UTF-8 beyond ASCII.
    ASSERT_TRUE((overlays.*c.show)("✓  已入队 #1 · text & more", c.bounds));
    HWND window = (overlays.*c.window)();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(classOf(window), c.className);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    // The window's screen rectangle must equal the requested bounds exactly, edge for edge.
    EXPECT_EQ((Rect{rect.left, rect.top, rect.right, rect.bottom}), c.bounds);
    EXPECT_TRUE(IsWindowVisible(window));
    const auto exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // Masking checks all three bits together. Topmost keeps the overlay above other windows, tool
    // window keeps it off the taskbar, and no-activate keeps it from taking the foreground.
    EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE),
              WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
    // The predicate is never true, so this only pumps messages for the full 50 ms.
    testing::PumpUntil([] { return false; }, std::chrono::milliseconds(50));  // let paint and activation settle
    EXPECT_EQ(GetForegroundWindow(), focused);
  }
  // Showing again moves and re-texts the same window.
  HWND toast = overlays.ToastWindow();
  ASSERT_TRUE(overlays.ShowToast("again", {10, 10, 210, 54}));
  // A second show reuses the existing window instead of creating a new one.
  EXPECT_EQ(overlays.ToastWindow(), toast);
  overlays.HideToast();
  overlays.HidePreview();
  EXPECT_FALSE(IsWindowVisible(overlays.ToastWindow()));
  EXPECT_FALSE(IsWindowVisible(overlays.PreviewWindow()));
  // Clicks go through the preview to whatever lies below it.
  EXPECT_EQ(SendMessageW(overlays.PreviewWindow(), WM_NCHITTEST, 0, MAKELPARAM(150, 150)), HTTRANSPARENT);
  DestroyWindow(focused);
}

TEST_F(WinOverlaysTest, ToastTextIsMeasuredInItsFontAtTheMonitorsDpi) {
  WinOverlays overlays;
  const auto shortWidth = overlays.MeasureToastText("ab", 96);
  const auto longWidth = overlays.MeasureToastText("abababababababab", 96);
  ASSERT_TRUE(shortWidth && longWidth);
  EXPECT_GT(*shortWidth, 0);
  // Sixteen characters against two: requiring more than four times the short width allows for
  // kerning but rejects a constant width.
  EXPECT_GT(*longWidth, *shortWidth * 4);
  // An empty string measures as a value of 0, not as a failure.
  EXPECT_EQ(overlays.MeasureToastText("", 96), 0);

  // Hinting keeps the widths from scaling exactly; a font left at 96 dpi
  // would not scale at all.
  for (const int dpi : {144, 192}) {
    const auto scaled = overlays.MeasureToastText("abababababababab", dpi);
    ASSERT_TRUE(scaled) << dpi;
    const double ratio = static_cast<double>(*scaled) / *longWidth;
    // The tolerance is 15 % of the expected ratio. At 144 dpi the ratio must lie within 1.5 ±
    // 0.225; at 192 dpi it must lie within 2 ± 0.3.
    EXPECT_NEAR(ratio, dpi / 96.0, 0.15 * dpi / 96.0) << dpi << " dpi: " << *scaled << " px";
  }
}

// Values round to the nearest pixel, halves up. At 72 dpi, 14 × 0.75 = 10.5 becomes 11. At 144
// dpi, 13 × 1.5 = 19.5 becomes 20, and a frame of 1 becomes 2. At 72 dpi a frame of 1 (0.75) stays
// 1, while the toast's frame of 0 stays 0.
TEST(WinOverlayMetricsTest, FontsInsetsAndFramesScaleToWholePixels) {
  const struct {
    int dpi;
    OverlayMetrics toast;
    OverlayMetrics preview;
  } cases[] = {
      {96, {12, 14, 0, 0}, {13, 12, 10, 1}},
      {120, {15, 18, 0, 0}, {16, 15, 13, 1}},
      {144, {18, 21, 0, 0}, {20, 18, 15, 2}},
      {192, {24, 28, 0, 0}, {26, 24, 20, 2}},
      {72, {9, 11, 0, 0}, {10, 9, 8, 1}},  // below 100 % the frame stays visible
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaleMetrics(kToastMetrics, c.dpi), c.toast) << c.dpi;
    EXPECT_EQ(ScaleMetrics(kPreviewMetrics, c.dpi), c.preview) << c.dpi;
  }
}

// Laid out by the hud on the real desktop, at whatever DPI the session has.
TEST_F(WinOverlaysTest, OverlaysAreSizedForTheDpiOfTheirMonitor) {
  WinDesktop desktop;
  WinOverlays port;
  ManualTaskRunner runner;
  hud::Overlays overlays(port, desktop, runner);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // MulDiv rounds to the nearest pixel; at 144 dpi, scaled(44) is 66.
  const auto scaled = [dpi](int dips) { return MulDiv(dips, dpi, 96); };

  const auto work = desktop.WorkAreaAt({0, 0});
  ASSERT_TRUE(work);
  // The port's DPI for this work area must equal the screen DC's, so scaled() uses the same DPI as
  // the overlays.
  EXPECT_EQ(port.MonitorDpi(*work), dpi);
  // The cursor goes to the middle of the work area that the toast's margins are then checked
  // against.
  ASSERT_TRUE(SetCursorPos((work->left + work->right) / 2, (work->top + work->bottom) / 2));
  auto windowRect = [](HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return Rect{r.left, r.top, r.right, r.bottom};
  };

  overlays.ShowMessage("toast");
  const Rect toast = windowRect(port.ToastWindow());
  SCOPED_TRACE(std::to_string(dpi) + " dpi");
  EXPECT_EQ(toast.Height(), scaled(44));
  EXPECT_EQ(toast.Width(), scaled(200));
  // The toast sits 16 DIPs in from the work area's right and bottom edges; one pixel of slack
  // covers rounding.
  EXPECT_NEAR(work->right - toast.right, scaled(16), 1);
  EXPECT_NEAR(work->bottom - toast.bottom, scaled(16), 1);

  // The panel has no WS_VISIBLE; only its rectangle matters, as the anchor for the preview.
  HWND panel = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"panel", WS_POPUP, work->left + 100, work->top + 100,
                               360, 600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(overlays.ShowContentPreview("entry", "en-US", ToWindowId(panel), 40, 30));
  const Rect preview = windowRect(port.PreviewWindow());
  EXPECT_EQ(preview.Width(), scaled(460));
  // The preview sits to the panel's right, with a gap of 10 DIPs.
  EXPECT_NEAR(preview.left - windowRect(panel).right, scaled(10), 1);
  DestroyWindow(panel);
}

}  // namespace
}  // namespace kv::platform::windows
