#pragma once
// Windows, processes and monitors on Win32. Activation from a background
// program uses AllowSetForegroundWindow(ASFW_ANY) and attaches this thread's
// input to the threads of the current and the target foreground windows for
// the moment of SetForegroundWindow.

#include "platform/desktop_port.h"

struct HWND__;

namespace kv::platform::windows {

class WinDesktop final : public DesktopPort {
 public:
  WindowId ForegroundWindow() override;
  ProcessId WindowProcess(WindowId window) override;
  std::optional<std::string> ProcessExecutablePath(ProcessId process) override;
  bool IsWindow(WindowId window) override;
  bool ActivateWindow(WindowId window) override;
  ProcessId OwnProcessId() override;
  std::optional<Point> CursorPosition() override;
  std::optional<Rect> WorkAreaAt(Point point) override;
  std::optional<Rect> WorkAreaOfWindow(WindowId window) override;
  std::optional<Rect> WindowRect(WindowId window) override;
  void MoveWindow(WindowId window, Point topLeft) override;
};

// HWND <-> WindowId.
HWND__* ToHwnd(WindowId window);
WindowId ToWindowId(HWND__* window);

}  // namespace kv::platform::windows
