#pragma once
// The overlays are laid out in 96-dpi units (device-independent pixels, DIPs)
// inside one monitor's work area, then placed in that monitor's screen
// pixels. At 96 dpi both are the same; at 144 dpi (150 %) a 44-DIP toast is
// 66 px high. The row position the page sends is in CSS pixels, which are
// DIPs too, so it needs no conversion of its own.

#include "base/geometry.h"

namespace kv::hud {

inline constexpr int kStandardDpi = 96;

// One monitor's frame: its work area in screen pixels and its dots per inch.
// DIP coordinates count from the work area's top-left corner.
class MonitorScale {
 public:
  // A dpi of 0 or less (the system could not say) counts as 96.
  MonitorScale(Rect work, int dpi);

  int Dpi() const { return dpi_; }
  Rect WorkInDips() const;

  Point ToDips(Point screen) const;
  Rect ToDips(Rect screen) const;
  // A length in screen pixels as DIPs, rounded up so that what was measured
  // still fits once scaled back.
  int LengthToDips(int pixels) const;

  // Position to screen pixels; the size is scaled on its own, so a 44-DIP
  // height is the same number of pixels wherever the overlay lands.
  Rect ToScreen(Rect dips) const;

 private:
  int positionToDips(int screen, int origin) const;
  int positionToScreen(int dips, int origin) const;
  int lengthToScreen(int dips) const;

  Rect work_;
  int dpi_;
};

}  // namespace kv::hud
