#pragma once
// Where the content preview goes: beside the clipboard panel, centred on the
// hovered row, or above/below the panel when neither side has room.

#include "base/geometry.h"

namespace kv::hud {

inline constexpr int kPreviewMaxWidth = 460;
inline constexpr int kPreviewMinSideRoom = 160;  // less than this: above or below

// All in the DIPs of the panel's monitor (hud/scaling.h). panel: the panel
// window's rectangle. work: the work area of the monitor nearest the panel.
// rowTop, rowHeight: the hovered row from the panel's top, as the front end
// measured it. The result keeps 8 DIPs inside the work area whenever the area
// can hold it.
Rect placeContentPreview(Rect panel, Rect work, double rowTop, double rowHeight);

}  // namespace kv::hud
