#pragma once
// Size and place of the toast: a one-line label near the bottom-right corner
// of the work area that the mouse is on. Sizes, places and the measured text
// are in DIPs (hud/scaling.h).

#include <functional>
#include <optional>
#include <string_view>

#include "base/geometry.h"
#include "hud/style.h"

namespace kv::hud {

inline constexpr int kToastMinWidth = 200;
inline constexpr int kToastMaxWidth = 420;
inline constexpr int kToastHeight = 44;
// Added to the text's width so that the text fits between its insets.
inline constexpr int kToastHorizontalPadding = kToastStyle.textInsets.left + kToastStyle.textInsets.right;
// Distance from the work area's edges.
inline constexpr int kToastMargin = 16;
// The toast moves to the top when the cursor is this close to it.
inline constexpr int kToastCursorSlack = 12;

// Width in DIPs of one line of text in the toast's font; nothing when it
// cannot be measured.
using TextMeasurer = std::function<std::optional<int>(std::string_view text)>;

// The toast's size for the text: text width + 28 within 200 … 420, height 44.
// An unmeasurable text gets the minimum width.
Size measureToast(std::string_view text, const TextMeasurer& textWidth);

// The toast's top-left corner: bottom-right of the work area of the monitor
// nearest the cursor, 16 px in; at the top instead when the cursor is on or
// next to that spot, so the toast never covers what the user points at. Without
// a cursor position (16, 16); without a work area 16 px below-right of the cursor.
Point positionBottomRight(Size size, std::optional<Point> cursor, std::optional<Rect> workArea);

}  // namespace kv::hud
