#pragma once
// An in-memory desktop: processes with executable paths, their top-level
// windows, the foreground window, the cursor and the monitors. Tests set the
// scene through the scene methods and read back what the program did (each
// activation it asked for). Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_port.h"

namespace kv::platform::sim {

struct Monitor {
  Rect bounds;
  Rect workArea;  // bounds minus task bars
};

class SimDesktop final : public DesktopPort {
 public:
  // Starts with one 1920 x 1080 monitor whose task bar takes the bottom 40 px,
  // the cursor at its centre, and this program's own process.
  SimDesktop();

  // --- Scene ---

  // A running process; without a path its executable cannot be queried
  // (an elevated or already exiting process).
  ProcessId StartProcess(std::optional<std::string> executablePath);

  // A new top-level window of the process; it does not take the foreground.
  WindowId OpenWindow(ProcessId owner, Rect rect = {100, 100, 900, 700});
  // Closing the foreground window leaves no foreground window.
  void CloseWindow(WindowId window);
  // A new outer rectangle, as the user or the window's toolkit sets it.
  void SetWindowRect(WindowId window, Rect rect);
  // The user brings the window to the front (0: nothing has the foreground).
  void SetForeground(WindowId window);
  // From now on every ActivateWindow is refused (true) or granted (false).
  void RefuseActivation(bool refuse);

  void SetCursor(std::optional<Point> cursor);  // nothing: the position cannot be read
  void SetMonitors(std::vector<Monitor> monitors);  // empty: every monitor query fails

  // Every window the program asked to activate, refused ones included.
  std::vector<WindowId> Activations() const;

  // --- DesktopPort ---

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
  struct Window {
    ProcessId owner = 0;
    Rect rect;
  };

  const Monitor* nearestToPointLocked(Point p) const;
  const Monitor* nearestToRectLocked(Rect r) const;

  mutable std::mutex mu_;
  ProcessId nextProcess_ = 4000;
  WindowId nextWindow_ = 0x10010;
  ProcessId own_ = 0;
  std::map<ProcessId, std::optional<std::string>> processes_;
  std::map<WindowId, Window> windows_;
  WindowId foreground_ = 0;
  bool refuseActivation_ = false;
  std::vector<WindowId> activations_;
  std::optional<Point> cursor_;
  std::vector<Monitor> monitors_;
};

}  // namespace kv::platform::sim
