#include "hud/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kv::hud {
namespace {

constexpr int kEdgeMargin = 8;    // from the work area's edges
constexpr int kPanelGap = 10;     // between the panel and the preview
constexpr int kRoomReserve = 18;  // taken off the room beside, above and below the panel
constexpr int kMinWidth = 200;   // above or below a panel on a narrow screen
constexpr int kMinHeight = 120;
constexpr int kMaxHeight = 720;
constexpr int kFallbackHeight = 80;

// The hovered row's centre below the panel's top. The numbers come from the
// page: anything not finite counts as the top, and far-off values are held to
// a range where the arithmetic cannot overflow (the result is clamped to the
// work area afterwards anyway).
int64_t rowCentre(double rowTop, double rowHeight) {
  const double centre = std::trunc(rowTop + rowHeight / 2);
  if (!std::isfinite(centre)) return 0;
  constexpr double kLimit = 1 << 30;
  return static_cast<int64_t>(std::clamp(centre, -kLimit, kLimit));
}

}  // namespace

Rect placeContentPreview(Rect panel, Rect work, double rowTop, double rowHeight) {
  const int maxHeight = std::clamp(work.Height() * 82 / 100, kMinHeight, kMaxHeight);

  const int right = work.right - panel.right - kRoomReserve;
  const int left = panel.left - work.left - kRoomReserve;
  const int side = std::max(left, right);
  if (side >= kPreviewMinSideRoom) {
    const int w = std::min(side, kPreviewMaxWidth);
    const int h = maxHeight;
    const int x = left > right ? panel.left - w - kPanelGap : panel.right + kPanelGap;
    int64_t y = panel.top + rowCentre(rowTop, rowHeight) - h / 2;
    y = std::max<int64_t>(y, work.top + kEdgeMargin);
    if (y + h > work.bottom - kEdgeMargin) y = work.bottom - h - kEdgeMargin;
    return Rect::At({x, static_cast<int>(y)}, {w, h});
  }

  const int below = work.bottom - panel.bottom - kRoomReserve;
  const int above = panel.top - work.top - kRoomReserve;
  const int w = std::min(std::max(work.Width() - 2 * kEdgeMargin, kMinWidth), kPreviewMaxWidth);
  int h = std::min(std::max(above, below), maxHeight);
  if (h < 1) h = kFallbackHeight;

  int x = (panel.left + panel.right - w) / 2;
  x = std::max(x, work.left + kEdgeMargin);
  if (x + w > work.right - kEdgeMargin) x = work.right - w - kEdgeMargin;

  int y = 0;
  if (above > below) {
    y = std::max(panel.top - h - kPanelGap, work.top + kEdgeMargin);
  } else {
    y = panel.bottom + kPanelGap;
    if (y + h > work.bottom - kEdgeMargin) y = work.bottom - h - kEdgeMargin;
  }
  return Rect::At({x, y}, {w, h});
}

}  // namespace kv::hud
