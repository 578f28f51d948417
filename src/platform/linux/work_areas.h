#pragma once
// Work areas per monitor. Window managers publish one desktop-wide
// _NET_WORKAREA, which cannot say that a panel sits on one monitor only; the
// per-monitor areas come from _GTK_WORKAREAS_Dn where the window manager
// publishes them, else from the reservations (struts) of the windows.

#include <optional>
#include <span>

#include "base/geometry.h"

namespace kv::platform::x11 {

// A window's reservation along the screen's edges (_NET_WM_STRUT_PARTIAL):
// thicknesses from each edge of the whole screen and the stretch of the edge
// they cover (inclusive), in device pixels.
struct Strut {
  int left = 0, right = 0, top = 0, bottom = 0;
  int leftStartY = 0, leftEndY = 0;
  int rightStartY = 0, rightEndY = 0;
  int topStartX = 0, topEndX = 0;
  int bottomStartX = 0, bottomEndX = 0;

  // From the 12 values of _NET_WM_STRUT_PARTIAL, or the 4 of _NET_WM_STRUT
  // (whole edges); nothing for any other count.
  static std::optional<Strut> FromProperty(std::span<const long> values, Size screen);
};

// The monitor less what the struts reserve on it; the monitor itself when
// they would leave nothing.
Rect MonitorWorkArea(Rect monitor, Size screen, std::span<const Strut> struts);

// The published area that overlaps the monitor most, cut to the monitor;
// nothing when none overlaps it.
std::optional<Rect> PublishedWorkArea(Rect monitor, std::span<const Rect> areas);

}  // namespace kv::platform::x11
