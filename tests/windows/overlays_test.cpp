// The GDI overlays: where they appear, and that they never take the focus.
#include "platform/windows/overlays.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "win_test_support.h"

namespace kv::platform::windows {
namespace {

std::wstring classOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

TEST(WinOverlaysTest, BothOverlaysAppearAtTheirRectangleWithoutTakingTheFocus) {
  HWND focused = CreateWindowExW(0, L"STATIC", L"focused", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  ShowWindow(focused, SW_SHOW);
  SetForegroundWindow(focused);
  ASSERT_TRUE(testing::PumpUntil([&] { return GetForegroundWindow() == focused; }));

  WinOverlays overlays;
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
    ASSERT_TRUE((overlays.*c.show)("✓  已入队 #1 · text & more", c.bounds));
    HWND window = (overlays.*c.window)();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(classOf(window), c.className);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ((Rect{rect.left, rect.top, rect.right, rect.bottom}), c.bounds);
    EXPECT_TRUE(IsWindowVisible(window));
    const auto exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE),
              WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
    testing::PumpUntil([] { return false; }, std::chrono::milliseconds(50));  // let paint and activation settle
    EXPECT_EQ(GetForegroundWindow(), focused);
  }
  // Showing again moves and re-texts the same window.
  HWND toast = overlays.ToastWindow();
  ASSERT_TRUE(overlays.ShowToast("again", {10, 10, 210, 54}));
  EXPECT_EQ(overlays.ToastWindow(), toast);
  overlays.HideToast();
  overlays.HidePreview();
  EXPECT_FALSE(IsWindowVisible(overlays.ToastWindow()));
  EXPECT_FALSE(IsWindowVisible(overlays.PreviewWindow()));
  // Clicks go through the preview to whatever lies below it.
  EXPECT_EQ(SendMessageW(overlays.PreviewWindow(), WM_NCHITTEST, 0, MAKELPARAM(150, 150)), HTTRANSPARENT);
  DestroyWindow(focused);
}

TEST(WinOverlaysTest, ToastTextIsMeasuredInItsFont) {
  WinOverlays overlays;
  const auto shortWidth = overlays.MeasureToastText("ab");
  const auto longWidth = overlays.MeasureToastText("abababababababab");
  ASSERT_TRUE(shortWidth && longWidth);
  EXPECT_GT(*shortWidth, 0);
  EXPECT_GT(*longWidth, *shortWidth * 4);
  EXPECT_EQ(overlays.MeasureToastText(""), 0);
}

}  // namespace
}  // namespace kv::platform::windows
