#pragma once
// Windows, processes and monitors: what focus memory, the capture filter and
// window placement need to know about the desktop.

#include <optional>
#include <string>

#include "base/geometry.h"
#include "platform/types.h"

namespace kv::platform {

class DesktopPort {
 public:
  virtual ~DesktopPort() = default;

  // The window that has the keyboard focus; 0 when none.
  virtual WindowId ForegroundWindow() = 0;
  // The process that owns the window; 0 when unknown.
  virtual ProcessId WindowProcess(WindowId window) = 0;
  // Full path of the process's executable; nothing when it cannot be queried.
  virtual std::optional<std::string> ProcessExecutablePath(ProcessId process) = 0;
  // Whether the window still exists.
  virtual bool IsWindow(WindowId window) = 0;
  // Brings the window to the foreground from a background program (on Win32
  // with AllowSetForegroundWindow and attached thread input); true when the
  // system accepted it.
  virtual bool ActivateWindow(WindowId window) = 0;
  virtual ProcessId OwnProcessId() = 0;

  virtual std::optional<Point> CursorPosition() = 0;
  // Work area (screen minus task bars) of the monitor nearest the point / window.
  virtual std::optional<Rect> WorkAreaAt(Point point) = 0;
  virtual std::optional<Rect> WorkAreaOfWindow(WindowId window) = 0;
  // Outer rectangle of the window in screen pixels.
  virtual std::optional<Rect> WindowRect(WindowId window) = 0;
  // Puts the window's top-left corner at topLeft without resizing or activating it.
  virtual void MoveWindow(WindowId window, Point topLeft) = 0;
};

}  // namespace kv::platform
