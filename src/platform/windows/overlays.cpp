#include "platform/windows/overlays.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {

namespace {

struct OverlayStyle {
  const wchar_t* className;
  int fontHeight;
  int fontWeight;
  COLORREF background;
  std::optional<COLORREF> border;
  COLORREF textColour;
  int insetX;
  int insetY;
  UINT layout;
  bool mouseTransparent;
};

}  // namespace

struct WinOverlays::Overlay {
  explicit Overlay(const OverlayStyle& look) : style(look) {}

  const OverlayStyle style;
  std::mutex mu;  // guards the fields below
  bool registered = false;
  HFONT font = nullptr;
  HWND window = nullptr;
  std::wstring text;
};

namespace {

using Overlay = WinOverlays::Overlay;

void paint(HWND window, Overlay& overlay) {
  std::wstring text;
  HFONT font;
  {
    std::lock_guard lock(overlay.mu);
    text = overlay.text;
    font = overlay.font;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH fill = CreateSolidBrush(overlay.style.background);
  FillRect(dc, &client, fill);
  DeleteObject(fill);
  if (overlay.style.border) {
    HBRUSH frame = CreateSolidBrush(*overlay.style.border);
    FrameRect(dc, &client, frame);
    DeleteObject(frame);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, overlay.style.textColour);
  HGDIOBJ previous = SelectObject(dc, font);
  RECT textRect{client.left + overlay.style.insetX, client.top + overlay.style.insetY, client.right - overlay.style.insetX,
                client.bottom - overlay.style.insetY};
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
bool prepare(Overlay& overlay) {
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
  if (!overlay.font) {
    LOGFONTW logFont{};
    logFont.lfHeight = overlay.style.fontHeight;
    logFont.lfWeight = overlay.style.fontWeight;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfQuality = CLEARTYPE_QUALITY;
    wcscpy_s(logFont.lfFaceName, L"Segoe UI");
    overlay.font = CreateFontIndirectW(&logFont);
  }
  return overlay.font != nullptr;
}

bool show(Overlay& overlay, std::string_view text, Rect bounds) {
  HWND window;
  {
    std::lock_guard lock(overlay.mu);
    if (!prepare(overlay)) return false;
    overlay.text = Widen(text);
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

WinOverlays::WinOverlays()
    : toast_(std::make_unique<Overlay>(OverlayStyle{kToastClass, -12, 500, RGB(61, 139, 102), std::nullopt,
                                                    RGB(255, 255, 255), 14, 0,
                                                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, false})),
      preview_(std::make_unique<Overlay>(OverlayStyle{kPreviewClass, -13, 400, RGB(252, 252, 250), RGB(210, 210, 206),
                                                      RGB(30, 30, 30), 12, 10,
                                                      DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS, true})) {}

WinOverlays::~WinOverlays() {
  for (Overlay* overlay : {toast_.get(), preview_.get()}) {
    if (overlay->window) DestroyWindow(overlay->window);
  }
}

std::optional<int> WinOverlays::MeasureToastText(std::string_view text) {
  HFONT font;
  {
    std::lock_guard lock(toast_->mu);
    if (!prepare(*toast_)) return std::nullopt;
    font = toast_->font;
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
