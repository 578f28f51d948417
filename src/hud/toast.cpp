/*
 * Sizes and places the toast in DIPs; positionBottomRight places the size that measureToast
 * returns.
 */
#include "hud/toast.h"

#include <algorithm>
#include <cstdint>

namespace kv::hud {

Size measureToast(std::string_view text, const TextMeasurer& textWidth) {
  int64_t width = kToastMinWidth;
  if (!text.empty()) {
    // The width is computed in 64 bits, so a huge measured width plus 28 cannot overflow before
    // the clamp. A width of 150 becomes 178, then 200.
    if (const auto measured = textWidth(text)) width = int64_t{*measured} + kToastHorizontalPadding;
  }
  return {static_cast<int>(std::clamp<int64_t>(width, kToastMinWidth, kToastMaxWidth)), kToastHeight};
}

Point positionBottomRight(Size size, std::optional<Point> cursor, std::optional<Rect> workArea) {
  if (!cursor) return {kToastMargin, kToastMargin};
  const Point c = *cursor;
  if (!workArea) return {c.x + kToastMargin, c.y + kToastMargin};
  const Rect& work = *workArea;

  // When the toast is wider than the work area, the left margin wins over the right one.
  const int x = std::max(work.right - size.width - kToastMargin, work.left + kToastMargin);
  const int y = work.bottom - size.height - kToastMargin;
  const bool nearCursor = c.x >= x - kToastCursorSlack && c.x <= x + size.width + kToastCursorSlack &&
                          c.y >= y - kToastCursorSlack && c.y <= y + size.height + kToastCursorSlack;
  if (nearCursor) return {x, work.top + kToastMargin};
  return {x, y};
}

}  // namespace kv::hud
