/*
 * Creates and drives one top-level Win32 window that hosts a single page view, and turns its
 * window messages into page events and callbacks. Create builds the page bridge first, then the
 * native window, then installs windowProc, which finds the owning object through GWLP_USERDATA and
 * forwards each message to handle(). The view and bridge callbacks reach the window only through
 * weak pointers, so they never keep it alive. Sizes cross the API in 96-dpi units and are
 * converted by scaled() and GetSize(). WM_NCDESTROY runs destroyed(), which clears the handle,
 * view and callbacks, so most methods afterwards see a null hwnd_ and return early.
 */
#include "platform/windows/shell_window.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "applog/applog.h"
#include "base/utf8.h"
#include "platform/windows/shell_core.h"
#include "platform/windows/webview_host.h"
#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

constexpr wchar_t kWindowClass[] = L"KelvarineWebWindow";
constexpr int kResizeBorder = 6;  // 96-dpi pixels grabbed as a frameless window's edge

void registerClass(HINSTANCE instance) {
  // The static lambda registers the class once per process with the first instance passed. A
  // failed registration is not retried; CreateWindowExW in Create then fails and Create returns
  // null.
  static const bool registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// Windows 11 22H2 and later take a system backdrop attribute; earlier builds
// take the undocumented accent policy of the window composition.
DWORD osBuild() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  // Zeroed, so if ntdll or RtlGetVersion cannot be found the build number stays 0 and
  // makeTranslucent takes the older accent-policy path.
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
    if (auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))) {
      fn(&info);
    }
  }
  return info.dwBuildNumber;
}

void makeTranslucent(HWND hwnd) {
  constexpr DWORD kSystemBackdropType = 38;  // DWMWA_SYSTEMBACKDROP_TYPE
  // On build 22621 or later the backdrop type is set to none, so the system paints no backdrop
  // material behind the transparent client area. The accent path below is skipped.
  if (osBuild() >= 22621) {
    const int none = 1;  // DWMSBT_NONE
    DwmSetWindowAttribute(hwnd, kSystemBackdropType, &none, sizeof none);
    return;
  }
  struct AccentPolicy {
    int state, flags, colour, animation;
  };
  struct CompositionData {
    int attribute;
    void* data;
    SIZE_T size;
  };
  using SetCompositionFn = BOOL(WINAPI*)(HWND, CompositionData*);
  // The function is fetched by name at run time; when it is absent the window simply gets no blur
  // and nothing is logged.
  auto fn = reinterpret_cast<SetCompositionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetWindowCompositionAttribute")));
  if (!fn) return;
  AccentPolicy accent{3, 0, 0, 0};  // blur behind
  CompositionData data{19, &accent, sizeof accent};  // the accent policy attribute
  fn(hwnd, &data);
}

bool isWebAddress(std::string_view url) {
  const std::string lower = utf8::ToLowerASCII(url.substr(0, 8));
  return lower.starts_with("https://") || lower.starts_with("http://");
}

}  // namespace

std::shared_ptr<Win32WebWindow> Win32WebWindow::Create(ShellCore& core, const shell::WindowOptions& options) {
  registerClass(core.instance());
  // Built with new because the constructor is private, so make_shared cannot reach it.
  auto window = std::shared_ptr<Win32WebWindow>(new Win32WebWindow(core, options));
  Win32WebWindow& w = *window;

  // The bridge comes first: the window procedure may emit events as soon as
  // it is installed (WM_SIZE from the frame change below).
  std::weak_ptr<Win32WebWindow> weak = window;
  // send locks a weak pointer, so messages to a window that is gone, or whose view is gone, are
  // dropped. post hands work to the core's queue on the UI thread.
  w.bridge_ = shell::PageBridge::Create({.send = [weak](std::string message) {
                                           if (auto self = weak.lock(); self && self->view_) self->view_->Post(message);
                                         },
                                         .post = [&core](std::function<void()> fn) { core.Post(std::move(fn)); },
                                         .window = &w,
                                         .system = &core.system(),
                                         .platformName = "windows"});

  // A frameless window is a popup that keeps the thick frame and the min/max and system-menu
  // styles, so it can still be resized, snapped and minimised, while WM_NCCALCSIZE hides the
  // frame. WS_CLIPCHILDREN keeps the parent's painting off the view's child window.
  DWORD style = WS_CLIPCHILDREN | (options.frameless ? WS_POPUP | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU
                                                     : WS_OVERLAPPEDWINDOW);
  // A tool window stays off the taskbar and out of Alt+Tab.
  DWORD exStyle = options.showInTaskbar ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
  if (options.alwaysOnTop) exStyle |= WS_EX_TOPMOST;
  // A fully transparent background drops the redirection bitmap, so nothing opaque is drawn behind
  // the page.
  if (options.background.alpha == 0) exStyle |= WS_EX_NOREDIRECTIONBITMAP | WS_EX_CONTROLPARENT;

  // The window is first created at the raw 96-dpi size, because scaled() needs hwnd_ to read the
  // window's DPI; the SetWindowPos below rescales it, for example 800 wide at 144 dpi becomes
  // 1200.
  w.hwnd_ = CreateWindowExW(exStyle, kWindowClass, Widen(options.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                            options.size.width, options.size.height, nullptr, nullptr, core.instance(), nullptr);
  if (!w.hwnd_) {
    applog::Log("shell: window not created: {}", LastErrorText());
    return nullptr;
  }
  // The object pointer is stored before the procedure is swapped in, so windowProc finds it on the
  // very first forwarded message. Until the swap, DefWindowProcW handles everything.
  SetWindowLongPtrW(w.hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));
  SetWindowLongPtrW(w.hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32WebWindow::windowProc));
  // SWP_FRAMECHANGED makes WM_NCCALCSIZE run under the new procedure, so a frameless window loses
  // its frame here. The resulting WM_SIZE reaches sized() while view_ is still null.
  SetWindowPos(w.hwnd_, nullptr, 0, 0, w.scaled(options.size.width), w.scaled(options.size.height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (options.background.alpha == 0) makeTranslucent(w.hwnd_);

  // The message callback fetches the core's page-call handler on each message, so a handler set
  // later through SetPageCallHandler applies to windows that already exist.
  w.view_ = core.web().NewView(
      w.hwnd_, options.url, options.background,
      {.message = [weak, &core](std::string json) {
         if (auto self = weak.lock()) self->bridge_->Receive(json, core.PageCallHandler());
       },
       .loading = [weak] {
         if (auto self = weak.lock()) self->bridge_->PageLoading();
       },
       .external = [weak](std::string url) {
         if (auto self = weak.lock()) self->openOutside(url);
       },
       .failed = [weak] {
         if (auto self = weak.lock()) self->pageFailed();
       }});
  // The view is placed here because the WM_SIZE sent by the SetWindowPos above found no view yet.
  w.view_->SetBounds(w.viewBounds());
  w.view_->SetVisible(!options.hidden);
  // A hidden window, or a translucent one whose view is missing or failed, is not shown. The
  // view's own visibility still follows options.hidden.
  if (!options.hidden && !w.pageless()) ShowWindow(w.hwnd_, SW_SHOWNORMAL);
  return window;
}

Win32WebWindow::Win32WebWindow(ShellCore& core, const shell::WindowOptions& options)
    : core_(core), options_(options), background_(options.background) {}

// If the native window still exists, destroying it runs destroyed() through WM_NCDESTROY before
// the members are released.
Win32WebWindow::~Win32WebWindow() { Destroy(); }

void Win32WebWindow::Destroy() {
  // DestroyWindow delivers WM_NCDESTROY before it returns, so hwnd_ is already null afterwards.
  // The closing hook is not asked.
  if (hwnd_) DestroyWindow(hwnd_);
}

void Win32WebWindow::destroyed() {
  // Cleared first, so any late message for this handle goes to DefWindowProcW instead of reaching
  // this object.
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  view_.reset();
  // Callbacks may hold this window: dropping them breaks the cycle.
  onGained_.clear();
  onLost_.clear();
  closingHook_ = nullptr;
  std::erase_if(core_.windows, [this](const auto& w) { return w.get() == this; });
}

void Win32WebWindow::Emit(std::string_view name, const shell::Json& payload) {
  // Without WebView2 no page ever asks: holding its events would only grow.
  if (hwnd_ && bridge_ && core_.web().Available()) bridge_->Emit(name, payload);
}

// Only translucent windows can be pageless. An opaque window without a page still shows its
// background colour and can be shown normally.
bool Win32WebWindow::pageless() const { return translucent() && (!view_ || view_->Failed()); }

void Win32WebWindow::pageFailed() {
  if (pageless() && hwnd_ && IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
  // The core's callback is taken out before it is called, so the user is told at most once across
  // all windows, even if the callback re-enters.
  if (core_.pagesFailed) std::exchange(core_.pagesFailed, nullptr)();
}

int Win32WebWindow::scaled(int units) const {
  // Falls back to 96 before the window exists or when GetDpiForWindow returns 0. MulDiv rounds, so
  // 6 units at 120 dpi gives 7.5 and then 8.
  const UINT dpi = hwnd_ ? GetDpiForWindow(hwnd_) : 96;
  return MulDiv(units, dpi ? static_cast<int>(dpi) : 96, 96);
}

void Win32WebWindow::Show() {
  // A pageless window stays hidden, because shown it would be invisible yet still take clicks.
  if (!hwnd_ || pageless()) return;
  // SW_SHOWNA shows the window without activating it; activation is left to Focus.
  ShowWindow(hwnd_, SW_SHOWNA);
  if (view_) view_->SetVisible(true);
}

void Win32WebWindow::Hide() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_HIDE);
  if (view_) view_->SetVisible(false);
}

void Win32WebWindow::Focus() {
  // Only a visible, non-minimised window is brought to the foreground.
  if (!hwnd_ || !IsWindowVisible(hwnd_) || IsIconic(hwnd_)) return;
  SetForegroundWindow(hwnd_);
  // The page's child window takes the keys only when the focus is moved
  // into it; before the view exists the move is remembered.
  if (view_) view_->Focus();
}

void Win32WebWindow::Unminimise() {
  if (hwnd_ && IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
}

void Win32WebWindow::Close() {
  if (!hwnd_) return;
  if (closingHook_) {
    // The hook may close or drop this window itself.
    const auto hook = closingHook_;
    // Any decision other than Cancel destroys the window. If the hook already destroyed it, hwnd_
    // is null and Destroy does nothing.
    if (hook() == shell::CloseDecision::Cancel) return;
  }
  Destroy();
}

void Win32WebWindow::SetAlwaysOnTop(bool on) {
  if (hwnd_) SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32WebWindow::SetTitle(std::string title) {
  if (hwnd_) SetWindowTextW(hwnd_, Widen(title).c_str());
}

void Win32WebWindow::SetSize(Size size) {
  if (hwnd_) {
    SetWindowPos(hwnd_, nullptr, 0, 0, scaled(size.width), scaled(size.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

Size Win32WebWindow::GetSize() const {
  RECT r{};
  if (!hwnd_ || !GetWindowRect(hwnd_, &r)) return {};
  // Clamping the DPI to at least 1 avoids a division by zero. For example, 1200 pixels at 144 dpi
  // reads back as 800 units.
  const int dpi = static_cast<int>(std::max(GetDpiForWindow(hwnd_), 1U));
  return {MulDiv(r.right - r.left, 96, dpi), MulDiv(r.bottom - r.top, 96, dpi)};
}

bool Win32WebWindow::IsVisible() const { return hwnd_ && IsWindowVisible(hwnd_); }
bool Win32WebWindow::IsFocused() const { return hwnd_ && GetForegroundWindow() == hwnd_; }
bool Win32WebWindow::IsMinimised() const { return hwnd_ && IsIconic(hwnd_); }
WindowId Win32WebWindow::NativeHandle() const { return reinterpret_cast<uintptr_t>(hwnd_); }

void Win32WebWindow::OnFocusGained(std::function<void()> callback) { onGained_.push_back(std::move(callback)); }
void Win32WebWindow::OnFocusLost(std::function<void()> callback) { onLost_.push_back(std::move(callback)); }
void Win32WebWindow::SetClosingHook(std::function<shell::CloseDecision()> hook) { closingHook_ = std::move(hook); }

Result<> Win32WebWindow::SetBackgroundColour(shell::Rgba colour) {
  // WebView2 draws a background either opaque or fully transparent.
  if (colour.alpha != 0 && colour.alpha != 255) {
    return Fail(std::string("Window.SetBackgroundColour: alpha must be 0 or 255"));
  }
  background_ = colour;
  if (view_) view_->SetBackground(colour);
  // Invalidating the window repaints the resize edges in the new colour through WM_ERASEBKGND.
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return {};
}

Result<> Win32WebWindow::Minimise() {
  if (hwnd_) ShowWindow(hwnd_, SW_MINIMIZE);
  return {};
}

Result<> Win32WebWindow::ToggleMaximise() {
  if (hwnd_) ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE);
  return {};
}

bool Win32WebWindow::IsMaximised() const { return hwnd_ && IsZoomed(hwnd_); }

Result<> Win32WebWindow::ClosePage() {
  Close();
  return {};
}

void Win32WebWindow::openOutside(const std::string& url) {
  // Only http and https addresses requested by a page are handed to the system; anything else is
  // logged and dropped.
  if (!isWebAddress(url)) {
    applog::Log("shell: refused to open a non-web address from a page");
    return;
  }
  if (auto opened = core_.system().OpenURL(url); !opened) {
    applog::Log("shell: open in browser failed: {}", opened.error().message);
  }
}

LRESULT CALLBACK Win32WebWindow::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // USERDATA is null before Create stores the pointer and after destroyed() clears it; those
  // messages take the default path.
  auto* self = reinterpret_cast<Win32WebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->handle(msg, wParam, lParam);
}

// lParam holds screen coordinates, which are compared with the window rectangle. Corners are
// tested first so diagonal resizing wins. For example, with a 6-pixel edge at 96 dpi, a point 3
// pixels inside both the top and the left gives HTTOPLEFT.
LRESULT Win32WebWindow::hitTest(LPARAM lParam) const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const int edge = scaled(kResizeBorder);
  const bool left = p.x < r.left + edge, right = p.x >= r.right - edge;
  const bool top = p.y < r.top + edge, bottom = p.y >= r.bottom - edge;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

RECT Win32WebWindow::viewBounds() const {
  RECT bounds{};
  if (!hwnd_) return bounds;
  GetClientRect(hwnd_, &bounds);
  // A maximised frameless window has no resize edges, so the view fills the whole client area.
  if (frameless() && !IsZoomed(hwnd_)) {
    const int edge = scaled(kResizeBorder);
    InflateRect(&bounds, -edge, -edge);
    // These clamps keep the rectangle from going negative when the window is narrower or shorter
    // than two edges.
    if (bounds.right < bounds.left) bounds.right = bounds.left;
    if (bounds.bottom < bounds.top) bounds.bottom = bounds.top;
  }
  return bounds;
}

// The resize edges around the web view show the page's background.
void Win32WebWindow::eraseBackground(HDC dc) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  // The brush uses the colour without its alpha and is freed right after filling.
  HBRUSH brush = CreateSolidBrush(RGB(background_.red, background_.green, background_.blue));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
}

// kind is the WM_SIZE wParam, and lastSize_ holds the previous one so that each transition is
// emitted once. For example, maximised then restored emits unmaximise and resize; minimised then
// restored emits restore and resize; minimising emits nothing.
void Win32WebWindow::sized(WPARAM kind) {
  if (view_) view_->SetBounds(viewBounds());
  if (kind == SIZE_MAXIMIZED && lastSize_ != SIZE_MAXIMIZED) Emit("window:maximise", nullptr);
  if (kind == SIZE_RESTORED && lastSize_ == SIZE_MAXIMIZED) Emit("window:unmaximise", nullptr);
  if (kind == SIZE_RESTORED && lastSize_ == SIZE_MINIMIZED) Emit("window:restore", nullptr);
  if (kind != SIZE_MINIMIZED) Emit("window:resize", nullptr);
  lastSize_ = kind;
}

LRESULT Win32WebWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = hwnd_;
  switch (msg) {
    case WM_NCCALCSIZE:
      // A frameless window's client area is the whole window; maximised, it
      // stays inside the monitor instead of hanging over its edges.
      if (frameless() && wParam == TRUE) {
        // A maximised window extends beyond the monitor by its frame thickness, which is taken at
        // the window's DPI, so the client rectangle is inset by that amount.
        if (IsZoomed(hwnd)) {
          auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
          const UINT dpi = GetDpiForWindow(hwnd);
          const int frame = GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
          InflateRect(&params->rgrc[0], -frame, -frame);
        }
        // Returning 0 with wParam TRUE keeps the proposed rectangle as the client area, so no
        // frame is drawn.
        return 0;
      }
      break;
    case WM_NCHITTEST:
      // A maximised frameless window has no resize edges, so it takes the default hit test.
      if (frameless() && !IsZoomed(hwnd)) return hitTest(lParam);
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The minimum size is given in 96-dpi units and scaled to the window's current DPI.
      info->ptMinTrackSize = {scaled(options_.minSize.width), scaled(options_.minSize.height)};
      return 0;
    }
    case WM_SIZE:
      sized(wParam);
      return 0;
    case WM_MOVE:
      if (view_) view_->ParentMoved();
      break;
    case WM_ERASEBKGND:
      // A translucent window leaves its background unpainted, so the default handling applies.
      if (translucent()) break;
      eraseBackground(reinterpret_cast<HDC>(wParam));
      // Returning 1 tells the system the background has been erased.
      return 1;
    case WM_ACTIVATE: {
      const bool active = LOWORD(wParam) != WA_INACTIVE;
      // Activation by Alt+Tab or a click on the frame leaves the keys with
      // the parent unless the focus is moved into the page.
      if (active && !HIWORD(wParam) && view_) view_->Focus();
      // A copy of the list, so a callback may add callbacks or destroy the window during the loop.
      const auto callbacks = active ? onGained_ : onLost_;
      for (const auto& callback : callbacks) callback();
      break;
    }
    case WM_SETFOCUS:
      if (view_) view_->Focus();
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      // The suggested rectangle is adopted, so the window keeps its size in 96-dpi units across
      // monitors. The resulting WM_SIZE places the view again.
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // The close button and Alt+F4 go through Close, so the closing hook can cancel them.
      Close();
      return 0;
    case WM_NCDESTROY:
      // This is the window's last message; after destroyed() the object holds no handle.
      destroyed();
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kv::platform::windows
