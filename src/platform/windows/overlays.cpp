#include "platform/windows/overlays.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <algorithm>
#include <map>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {

namespace {

constexpr int kStandardDpi = USER_DEFAULT_SCREEN_DPI;

struct OverlayStyle {
  const wchar_t* className;
  OverlayMetrics metrics;  // at 96 dpi
  int fontWeight;
  COLORREF background;
  COLORREF border;
  COLORREF textColour;
  UINT layout;
  bool mouseTransparent;
};

}  // namespace

struct WinOverlays::Overlay {
  explicit Overlay(const OverlayStyle& look) : style(look) {}

  const OverlayStyle style;
  std::mutex mu;  // guards the fields below
  bool registered = false;
  std::map<int, HFONT> fonts;  // by dpi; made on first use, kept for the process
  HWND window = nullptr;
  std::wstring text;
  int dpi = kStandardDpi;  // of the monitor the window was last shown on
};

namespace {

using Overlay = WinOverlays::Overlay;

// The font for that dpi, made on first use; null when it cannot be made (the
// next use tries again). Caller holds the overlay's mutex.
HFONT fontLocked(Overlay& overlay, int dpi) {
  HFONT& font = overlay.fonts[dpi];
  if (!font) {
    LOGFONTW logFont{};
    logFont.lfHeight = -ScaleMetrics(overlay.style.metrics, dpi).fontHeight;
    logFont.lfWeight = overlay.style.fontWeight;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfQuality = CLEARTYPE_QUALITY;
    wcscpy_s(logFont.lfFaceName, L"Segoe UI");
    font = CreateFontIndirectW(&logFont);
  }
  return font;
}

void frame(HDC dc, RECT rect, COLORREF colour, int width) {
  HBRUSH brush = CreateSolidBrush(colour);
  for (int i = 0; i < width && rect.right > rect.left && rect.bottom > rect.top; ++i) {
    FrameRect(dc, &rect, brush);
    InflateRect(&rect, -1, -1);
  }
  DeleteObject(brush);
}

void paint(HWND window, Overlay& overlay) {
  std::wstring text;
  HFONT font;
  OverlayMetrics metrics;
  {
    std::lock_guard lock(overlay.mu);
    text = overlay.text;
    font = fontLocked(overlay, overlay.dpi);
    metrics = ScaleMetrics(overlay.style.metrics, overlay.dpi);
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH fill = CreateSolidBrush(overlay.style.background);
  FillRect(dc, &client, fill);
  DeleteObject(fill);
  frame(dc, client, overlay.style.border, metrics.border);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, overlay.style.textColour);
  HGDIOBJ previous = SelectObject(dc, font);
  RECT textRect{client.left + metrics.insetX, client.top + metrics.insetY, client.right - metrics.insetX,
                client.bottom - metrics.insetY};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect, overlay.style.layout);
  SelectObject(dc, previous);
  EndPaint(window, &ps);
}

LRESULT CALLBACK overlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* overlay = reinterpret_cast<Overlay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (overlay) {
    switch (message) {
      case WM_PAINT:
        paint(window, *overlay);
        return 0;
      case WM_NCHITTEST:
        if (overlay->style.mouseTransparent) return HTTRANSPARENT;
        break;
      case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Class and font, made once; a failure is tried again on the next show.
// Caller holds the overlay's mutex.
bool prepareLocked(Overlay& overlay, int dpi) {
  if (!overlay.registered) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = overlayProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = overlay.style.className;
    overlay.registered = RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    if (!overlay.registered) return false;
  }
  return fontLocked(overlay, dpi) != nullptr;
}

int systemDpi() {
  const UINT dpi = GetDpiForSystem();
  return dpi ? static_cast<int>(dpi) : kStandardDpi;
}

int dpiOf(Rect area) {
  const RECT rect{area.left, area.top, area.right, area.bottom};
  UINT dpiX = 0;
  UINT dpiY = 0;
  if (FAILED(GetDpiForMonitor(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) ||
      dpiX == 0) {
    return systemDpi();
  }
  return static_cast<int>(dpiX);
}

bool show(Overlay& overlay, std::string_view text, Rect bounds) {
  const int dpi = dpiOf(bounds);
  HWND window;
  {
    std::lock_guard lock(overlay.mu);
    if (!prepareLocked(overlay, dpi)) return false;
    overlay.text = Widen(text);
    overlay.dpi = dpi;
    if (!overlay.window) {
      overlay.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, overlay.style.className, L"",
                                       WS_POPUP, 0, 0, bounds.Width(), bounds.Height(), nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
      if (!overlay.window) return false;
      SetWindowLongPtrW(overlay.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&overlay));
    }
    window = overlay.window;
  }
  SetWindowPos(window, HWND_TOPMOST, bounds.left, bounds.top, bounds.Width(), bounds.Height(), SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  return true;
}

void hide(Overlay& overlay) {
  HWND window;
  {
    std::lock_guard lock(overlay.mu);
    window = overlay.window;
  }
  if (window) ShowWindow(window, SW_HIDE);
}

HWND windowOf(Overlay& overlay) {
  std::lock_guard lock(overlay.mu);
  return overlay.window;
}

}  // namespace

OverlayMetrics ScaleMetrics(const OverlayMetrics& at96, int dpi) {
  auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, kStandardDpi); };
  return {scaled(at96.fontHeight), scaled(at96.insetX), scaled(at96.insetY),
          at96.border > 0 ? std::max(scaled(at96.border), 1) : 0};
}

WinOverlays::WinOverlays()
    : toast_(std::make_unique<Overlay>(OverlayStyle{kToastClass, kToastMetrics, 500, RGB(61, 139, 102), 0,
                                                    RGB(255, 255, 255),
                                                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, false})),
      preview_(std::make_unique<Overlay>(OverlayStyle{kPreviewClass, kPreviewMetrics, 400, RGB(252, 252, 250),
                                                      RGB(210, 210, 206), RGB(30, 30, 30),
                                                      DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS, true})) {}

WinOverlays::~WinOverlays() {
  for (Overlay* overlay : {toast_.get(), preview_.get()}) {
    if (overlay->window) DestroyWindow(overlay->window);
    for (const auto& [dpi, font] : overlay->fonts) {
      if (font) DeleteObject(font);
    }
  }
}

int WinOverlays::MonitorDpi(Rect area) { return dpiOf(area); }

std::optional<int> WinOverlays::MeasureToastText(std::string_view text, int dpi) {
  HFONT font;
  {
    std::lock_guard lock(toast_->mu);
    if (!prepareLocked(*toast_, dpi)) return std::nullopt;
    font = toast_->fonts[dpi];
  }
  HDC dc = GetDC(nullptr);
  if (!dc) return std::nullopt;
  const std::wstring wide = Widen(text);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE extent{};
  const bool measured = GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent) != FALSE;
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  if (!measured) return std::nullopt;
  return extent.cx;
}

bool WinOverlays::ShowToast(std::string_view text, Rect bounds) { return show(*toast_, text, bounds); }
void WinOverlays::HideToast() { hide(*toast_); }
bool WinOverlays::ShowPreview(std::string_view text, Rect bounds) { return show(*preview_, text, bounds); }
void WinOverlays::HidePreview() { hide(*preview_); }

HWND WinOverlays::ToastWindow() const { return windowOf(*toast_); }
HWND WinOverlays::PreviewWindow() const { return windowOf(*preview_); }

}  // namespace kv::platform::windows
