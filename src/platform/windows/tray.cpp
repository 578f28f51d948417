/*
 * Shows one notification-area icon per Win32Tray through a hidden window that receives the icon's
 * callback messages, menu commands and the taskbar-recreated broadcast. Create registers the
 * window class once, creates the window, binds it to the object through USERDATA and adds the
 * icon. update() modifies the icon, or adds it again, with the current image and tooltip. Remove
 * deletes the icon, frees an owned image, drops the handlers and destroys the window, after which
 * the setters do nothing. handle() sends clicks to the handlers and menu commands, by index, to
 * the menu items' onClick.
 */
#include "platform/windows/tray.h"

#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "applog/applog.h"
#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kIconId = 1;

UINT taskbarCreated() {
  // The shell broadcasts this message when the taskbar is recreated; registering the same name
  // gives the same id in every process.
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

}  // namespace

std::shared_ptr<Win32Tray> Win32Tray::Create(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Tray::windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kTrayWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // Never shown; WS_EX_TOOLWINDOW keeps it off the task bar and Alt+Tab.
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"Kelvarine", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, instance, nullptr);
  if (!window) {
    applog::Log("shell: tray window not created: {}", LastErrorText());
    return nullptr;
  }
  auto tray = std::shared_ptr<Win32Tray>(new Win32Tray(window));
  // The raw pointer is cleared in Remove before the window is destroyed.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray.get()));
  tray->icon_ = LoadIconW(instance, MAKEINTRESOURCEW(1));  // the program's icon until SetIcon
  // Falls back to the stock application icon when the program's icon resource cannot be loaded.
  if (!tray->icon_) tray->icon_ = LoadIconW(nullptr, IDI_APPLICATION);
  tray->update(NIF_ICON);
  return tray;
}

Win32Tray::~Win32Tray() { Remove(); }

void Win32Tray::Remove() {
  if (added_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
  }
  // Only images made by SetIcon are destroyed; icons from LoadIconW are shared and are left alone.
  if (ownIcon_) DestroyIcon(icon_);
  icon_ = nullptr;
  ownIcon_ = false;
  menu_.clear();
  onClick_ = nullptr;
  onRightClick_ = nullptr;
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    // window_ is set to null before the window is destroyed, so update and the setters see no
    // window from then on.
    DestroyWindow(std::exchange(window_, nullptr));
  }
}

void Win32Tray::update(DWORD flags) {
  if (!window_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  // Each update sends every field, so an add after an earlier failure carries the full current
  // state.
  data.uFlags = flags | NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = icon_;
  // The tooltip is cut to the buffer size minus one, so the zeroed buffer stays terminated; with a
  // 128-character buffer, 127 characters are kept.
  const size_t n = std::min(tooltip_.size(), std::size(data.szTip) - 1);
  std::copy_n(tooltip_.begin(), n, data.szTip);
  // Modify is tried first. If the icon was not added or the modify fails, an add is tried, and
  // added_ records the outcome for the next update or the taskbar-recreated message.
  if (added_ && Shell_NotifyIconW(NIM_MODIFY, &data)) return;
  added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  if (added_) {
    applog::Log("shell: tray icon added");
  } else {
    applog::Log("shell: tray icon not added (no notification area yet)");
  }
}

void Win32Tray::SetTooltip(std::string text) {
  tooltip_ = Widen(text);
  update(NIF_TIP);
}

void Win32Tray::SetIcon(std::vector<uint8_t> png) {
  if (!window_) return;
  // Since Vista an icon resource may hold a PNG image as it is.
  HICON icon = CreateIconFromResourceEx(png.data(), static_cast<DWORD>(png.size()), TRUE, 0x00030000,
                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
  if (!icon) {
    applog::Log("shell: tray image not usable, keeping the program icon: {}", LastErrorText());
    return;
  }
  // The old owned image is freed only after the new one exists, so a bad image keeps the current
  // icon.
  if (ownIcon_) DestroyIcon(icon_);
  icon_ = icon;
  ownIcon_ = true;
  update(NIF_ICON);
}

void Win32Tray::SetMenu(std::vector<shell::MenuItem> items) {
  if (window_) menu_ = std::move(items);
}

void Win32Tray::OpenMenu() {
  if (!window_ || menu_.empty()) return;
  HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < menu_.size(); ++i) {
    if (menu_[i].separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      // Each item's command id is kMenuFirstId plus its index, which handle() maps back to the
      // item. Separators take no id.
      AppendMenuW(menu, MF_STRING, kMenuFirstId + i, Widen(menu_[i].label).c_str());
    }
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without the foreground the menu would not close when clicked outside.
  SetForegroundWindow(window_);
  // TrackPopupMenu blocks until the menu closes; the chosen command then arrives later as
  // WM_COMMAND through the message queue.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, window_, nullptr);
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

void Win32Tray::SetClickHandler(std::function<void()> handler) {
  if (window_) onClick_ = std::move(handler);
}

void Win32Tray::SetRightClickHandler(std::function<void()> handler) {
  if (window_) onRightClick_ = std::move(handler);
}

LRESULT CALLBACK Win32Tray::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->handle(msg, wParam, lParam);
}

LRESULT Win32Tray::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kTrayMessage) {
    // A copy: a handler may replace the handlers or remove the tray.
    std::function<void()> handler;
    if (LOWORD(lParam) == WM_LBUTTONUP) handler = onClick_;
    if (LOWORD(lParam) == WM_RBUTTONUP) handler = onRightClick_;
    if (handler) handler();
    return 0;
  }
  // A high word of 0 marks a menu command rather than an accelerator or control notification.
  if (msg == WM_COMMAND && HIWORD(wParam) == 0) {
    const size_t index = LOWORD(wParam) - kMenuFirstId;
    if (LOWORD(wParam) >= kMenuFirstId && index < menu_.size()) {
      // The handler is copied, so it may replace the menu without destroying the function that is
      // running.
      const std::function<void()> onClick = menu_[index].onClick;
      if (onClick) onClick();
    }
    return 0;
  }
  if (msg == taskbarCreated()) {
    // A recreated taskbar has no icons, so added_ is reset and update adds the icon again instead
    // of modifying it.
    added_ = false;
    update(NIF_ICON);
    return 0;
  }
  return DefWindowProcW(window_, msg, wParam, lParam);
}

}  // namespace kv::platform::windows
