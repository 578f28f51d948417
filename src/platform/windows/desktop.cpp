/*
 * Implements the desktop port on Win32. It covers foreground and window queries, a window's
 * process and that process's executable path, the cursor position and monitor work areas, and
 * moving and activating windows. WindowId values are HWNDs carried as integers through ToHwnd and
 * ToWindowId. Queries that can fail return nullopt or 0 instead of an error.
 */
#include "platform/windows/desktop.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

// The edges are copied in RECT's order (left, top, right, bottom), not as a position and size.
Rect toRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

std::optional<Rect> workArea(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  // rcWork is the monitor's area minus taskbars and docked bars.
  return toRect(info.rcWork);
}

// Returns 0 for no window, which ActivateWindow treats as a thread it need not attach to.
DWORD windowThread(HWND window) { return window ? GetWindowThreadProcessId(window, nullptr) : 0; }

}  // namespace

HWND ToHwnd(WindowId window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }
WindowId ToWindowId(HWND window) { return static_cast<WindowId>(reinterpret_cast<uintptr_t>(window)); }

WindowId WinDesktop::ForegroundWindow() { return ToWindowId(GetForegroundWindow()); }

ProcessId WinDesktop::WindowProcess(WindowId window) {
  DWORD process = 0;
  // The result stays 0 for window 0, or when the call fails.
  if (window != 0) GetWindowThreadProcessId(ToHwnd(window), &process);
  return process;
}

std::optional<std::string> WinDesktop::ProcessExecutablePath(ProcessId process) {
  // Limited-information access is enough to read the image name.
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (!handle) return std::nullopt;
  std::wstring path(32768, L'\0');
  // On input this is the buffer's capacity; on output it is the number of characters written,
  // without the terminator, which is used to trim the string.
  DWORD size = static_cast<DWORD>(path.size());
  const bool ok = QueryFullProcessImageNameW(handle, 0, path.data(), &size) != FALSE;
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  path.resize(size);
  return Narrow(path);
}

bool WinDesktop::IsWindow(WindowId window) { return window != 0 && ::IsWindow(ToHwnd(window)); }

bool WinDesktop::ActivateWindow(WindowId window) {
  HWND target = ToHwnd(window);
  // Allows any process, the target's included, to take the foreground.
  AllowSetForegroundWindow(ASFW_ANY);
  const DWORD current = GetCurrentThreadId();
  const DWORD foregroundThread = windowThread(GetForegroundWindow());
  const DWORD targetThread = windowThread(target);
  // Attached input lets this background thread move the foreground.
  const bool foregroundAttached =
      foregroundThread != 0 && foregroundThread != current && AttachThreadInput(current, foregroundThread, TRUE);
  // Threads equal to this one, or already attached above, are skipped, so no thread is attached
  // twice.
  const bool targetAttached = targetThread != 0 && targetThread != current && targetThread != foregroundThread &&
                              AttachThreadInput(current, targetThread, TRUE);
  BringWindowToTop(target);
  const bool activated = SetForegroundWindow(target) != FALSE;
  // Detaching happens in reverse order of attaching, whatever SetForegroundWindow returned.
  if (targetAttached) AttachThreadInput(current, targetThread, FALSE);
  if (foregroundAttached) AttachThreadInput(current, foregroundThread, FALSE);
  return activated;
}

ProcessId WinDesktop::OwnProcessId() { return GetCurrentProcessId(); }

std::optional<Point> WinDesktop::CursorPosition() {
  POINT point;
  if (!GetCursorPos(&point)) return std::nullopt;
  return Point{point.x, point.y};
}

std::optional<Rect> WinDesktop::WorkAreaAt(Point point) {
  // With MONITOR_DEFAULTTONEAREST, a point that lies off every screen gets the nearest monitor's
  // work area.
  return workArea(MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST));
}

std::optional<Rect> WinDesktop::WorkAreaOfWindow(WindowId window) {
  return workArea(MonitorFromWindow(ToHwnd(window), MONITOR_DEFAULTTONEAREST));
}

std::optional<Rect> WinDesktop::WindowRect(WindowId window) {
  RECT rect;
  if (!GetWindowRect(ToHwnd(window), &rect)) return std::nullopt;
  return toRect(rect);
}

void WinDesktop::MoveWindow(WindowId window, Point topLeft) {
  // Only the position changes; size, z-order and activation stay as they were.
  SetWindowPos(ToHwnd(window), nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kv::platform::windows
