#include "hud/scaling.h"

#include <cstdint>

namespace kv::hud {
namespace {

// Division rounding toward negative infinity, so that points left of or
// above the origin map consistently.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

MonitorScale::MonitorScale(Rect work, int dpi) : work_(work), dpi_(dpi > 0 ? dpi : kStandardDpi) {}

Rect MonitorScale::WorkInDips() const { return ToDips(work_); }

Point MonitorScale::ToDips(Point screen) const {
  return {positionToDips(screen.x, work_.left), positionToDips(screen.y, work_.top)};
}

Rect MonitorScale::ToDips(Rect screen) const {
  return {positionToDips(screen.left, work_.left), positionToDips(screen.top, work_.top),
          positionToDips(screen.right, work_.left), positionToDips(screen.bottom, work_.top)};
}

int MonitorScale::LengthToDips(int pixels) const {
  return geometry::Saturate(-floorDiv(-(int64_t{pixels} * kStandardDpi), dpi_));
}

Rect MonitorScale::ToScreen(Rect dips) const {
  const Point origin{positionToScreen(dips.left, work_.left), positionToScreen(dips.top, work_.top)};
  return Rect::At(origin, {lengthToScreen(dips.Width()), lengthToScreen(dips.Height())});
}

int MonitorScale::positionToDips(int screen, int origin) const {
  return geometry::Saturate(floorDiv((int64_t{screen} - origin) * kStandardDpi, dpi_));
}

int MonitorScale::positionToScreen(int dips, int origin) const {
  return geometry::Saturate(origin + floorDiv(int64_t{dips} * dpi_, kStandardDpi));
}

// Rounded to the nearest pixel, halves up: 1.5 px of a 1-DIP line is 2 px.
int MonitorScale::lengthToScreen(int dips) const {
  return geometry::Saturate(floorDiv(int64_t{dips} * dpi_ * 2 + kStandardDpi, 2 * kStandardDpi));
}

}  // namespace kv::hud
