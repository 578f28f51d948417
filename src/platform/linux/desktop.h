#pragma once
// Windows, processes and monitors of an X11 desktop, on a connection of its
// own. With a window manager (EWMH) the active window and activation go
// through _NET_ACTIVE_WINDOW; without one, through the input focus.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_port.h"
#include "platform/linux/x_display.h"

namespace kv::platform::x11 {

class X11Desktop final : public DesktopPort {
 public:
  X11Desktop() = default;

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

 private:
  // The connection, opened on first use; nullptr when there is no display.
  Display* display();
  bool hasWindowManager(Display* d);
  std::optional<Rect> windowRectLocked(Display* d, Window window);
  std::optional<Rect> workAreaAtLocked(Display* d, Point point);
  // The monitors' rectangles (one for the whole screen without Xinerama).
  std::vector<Rect> monitors(Display* d);

  std::mutex mu_;
  DisplayPtr display_;
};

}  // namespace kv::platform::x11
