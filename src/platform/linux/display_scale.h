#pragma once
// How much the desktop enlarges what it shows. GDK scales whole windows by an
// integer (GDK_SCALE, the desktop's window scaling); Xft.dpi enlarges text,
// and WebKitGTK zooms its pages by it. The ports work in X's device pixels,
// GTK in its own units (device pixels divided by GDK's factor), the pages and
// the overlays' layout in 96-dpi units (CSS pixels, DIPs).

namespace kv::platform::x11 {

struct DisplayScale {
  int windowFactor = 1;     // GDK's
  double textFactor = 1.0;  // Xft.dpi / 96

  // Device pixels per 96-dpi unit. Where GDK scales windows, Xft.dpi is taken
  // as the same enlargement (desktops set both), never as a second one.
  double Device() const { return windowFactor > 1 ? windowFactor : textFactor; }
  // Dots per inch of the device pixels (96 at 100 %).
  int Dpi() const;

  // A length in 96-dpi units as GTK units (window sizes), and back.
  int ToGtk(int units) const;
  int FromGtk(int gtkUnits) const;
  // A position in device pixels as GTK units.
  int DeviceToGtk(int device) const;

  // The web view's zoom level that makes one CSS pixel Device() device
  // pixels: WebKitGTK already zooms its pages by the text factor, which GDK's
  // own scaling must cancel.
  double PageZoom() const { return windowFactor > 1 ? 1.0 / textFactor : 1.0; }

  // From GDK's window factor and screen resolution (dpi; 0 or less when
  // the desktop sets none).
  static DisplayScale From(int gdkFactor, double resolution);
};

// The default screen's scale. GTK thread, once GTK is initialised.
DisplayScale CurrentDisplayScale();

}  // namespace kv::platform::x11
