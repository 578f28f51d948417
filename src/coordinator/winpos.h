#pragma once
// Placement of the panel next to the mouse cursor: its top-left corner goes to
// the cursor, kept inside the work area of the monitor under the cursor.

#include "base/geometry.h"
#include "platform/desktop_port.h"
#include "shell/shell_port.h"

namespace kv::coordinator {

// x = min(cursor.x, work.right - width), then at least work.left; y likewise.
// The left and top edges win when the window is larger than the work area.
Point PositionNearCursor(Point cursor, Size window, Rect work);

// Places the window near the cursor. Leaves it where it is when it has no
// native handle or the cursor or the monitor's work area cannot be read.
// Runs on the UI thread.
void PositionNearCursor(platform::DesktopPort& desktop, const shell::WebWindow& window);

}  // namespace kv::coordinator
