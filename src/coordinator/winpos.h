#pragma once
// Placement of the panel next to the mouse cursor: its top-left corner goes to
// the cursor, kept inside the work area of the monitor under the cursor.

#include <functional>

#include "base/geometry.h"
#include "platform/desktop_port.h"
#include "shell/shell_port.h"

namespace kv::coordinator {

// Moves a native window's top-left corner without resizing, activating it or
// changing its z-order (SetWindowPos with SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE).
using WindowMover = std::function<void(platform::WindowId window, Point topLeft)>;

// x = min(cursor.x, work.right - width), then at least work.left; y likewise.
// The left and top edges win when the window is larger than the work area.
Point PositionNearCursor(Point cursor, Size window, Rect work);

// Places the window near the cursor. Leaves it where it is when it has no
// native handle, the cursor or the monitor's work area cannot be read, or
// there is no mover. Runs on the UI thread.
void PositionNearCursor(platform::DesktopPort& desktop, const shell::WebWindow& window, const WindowMover& move);

}  // namespace kv::coordinator
