/*
 * Converts lengths between 96-dpi units, GTK units and device pixels with the factors DisplayScale
 * holds, and reads those factors from GDK's default display.
 */
#include "platform/linux/display_scale.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

namespace kv::platform::x11 {
namespace {

constexpr double kStandardDpi = 96;

}  // namespace

int DisplayScale::Dpi() const { return static_cast<int>(std::lround(kStandardDpi * Device())); }

// With window factor 1 and text factor 1.5, 100 units become 150 GTK units; with window factor 2,
// Device() is 2 and the length is unchanged.
int DisplayScale::ToGtk(int units) const { return static_cast<int>(std::lround(units * Device() / windowFactor)); }

int DisplayScale::FromGtk(int gtkUnits) const {
  return static_cast<int>(std::lround(gtkUnits * windowFactor / Device()));
}

int DisplayScale::DeviceToGtk(int device) const {
  // Floors rather than rounds, so device pixel 301 at factor 2 is GTK unit 150.
  return static_cast<int>(std::floor(static_cast<double>(device) / windowFactor));
}

DisplayScale DisplayScale::From(int gdkFactor, double resolution) {
  DisplayScale scale;
  // A factor below 1 is taken as 1, and an unset resolution gives text factor 1.
  scale.windowFactor = std::max(gdkFactor, 1);
  scale.textFactor = resolution > 0 ? resolution / kStandardDpi : 1.0;
  return scale;
}

DisplayScale CurrentDisplayScale() {
  GdkDisplay* display = gdk_display_get_default();
  // Without a display the defaults mean no scaling.
  if (display == nullptr) return {};
  // X11 has one window scale for all monitors; the first one says it.
  GdkMonitor* monitor = gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
  const int factor = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  return DisplayScale::From(factor, screen ? gdk_screen_get_resolution(screen) : 0);
}

}  // namespace kv::platform::x11
