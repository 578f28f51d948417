#include "coordinator/winpos.h"

#include <algorithm>
#include <optional>

namespace kv::coordinator {

Point PositionNearCursor(Point cursor, Size window, Rect work) {
  // Double precision keeps work.right - width exact for any int inputs; the
  // results lie between two ints, so truncation cannot overflow.
  const auto place = [](double at, double extent, double lo, double hi) {
    return static_cast<int>(std::max(std::min(at, hi - extent), lo));
  };
  return {place(cursor.x, window.width, work.left, work.right), place(cursor.y, window.height, work.top, work.bottom)};
}

void PositionNearCursor(platform::DesktopPort& desktop, const shell::WebWindow& window) {
  const platform::WindowId handle = window.NativeHandle();
  if (handle == 0) return;
  const std::optional<Point> cursor = desktop.CursorPosition();
  if (!cursor) return;

  Size size;
  if (const std::optional<Rect> rect = desktop.WindowRect(handle)) size = {rect->Width(), rect->Height()};
  // A window the system has not laid out yet reports an empty rectangle.
  if (size.width < 1 || size.height < 1) size = window.GetSize();

  const std::optional<Rect> work = desktop.WorkAreaAt(*cursor);
  if (!work) return;
  desktop.MoveWindow(handle, PositionNearCursor(*cursor, size, *work));
}

}  // namespace kv::coordinator
