/*
 * Draws the toast and the preview as GTK popup windows, and reports the DPI, a text width and the
 * windows' X ids. Every public method hands its GTK work to RunOnGtkThread and copies results back
 * through captured locals. On first use, show creates an overlay's window; it then stores the text
 * and the current DisplayScale in the Overlay, and moves, resizes and redraws the window. The draw
 * handler reads that Overlay back, paints the background and border, and lays the text out with
 * newLayout. MeasureToastText uses newLayout too, so measured and drawn text share one font setup.
 */
#include "platform/linux/overlays.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/display_scale.h"
#include "platform/linux/gtk_loop.h"

namespace kv::platform::x11 {
namespace {

// The dpi at which one unit is one pixel: MeasureToastText scales by dpi / 96, so 144 dpi gives
// 1.5 pixels per unit.
constexpr double kStandardDpi = 96;

// The style's face first; the desktop's sans font where it is missing.
PangoFontDescription* fontOf(const hud::FontSpec& fontStyle, double pixels) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, (std::string(fontStyle.face) + ",Sans").c_str());
  pango_font_description_set_weight(font, static_cast<PangoWeight>(fontStyle.weight));
  // An absolute size is in device pixels (times PANGO_SCALE), not points, so the glyph height
  // follows `pixels` directly.
  pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
  return font;
}

// The text in the style's font, `unit` pixels per 96-dpi unit, laid out in a
// box that wide and high (a single line ignores the height).
PangoLayout* newLayout(cairo_t* cr, const hud::OverlayStyle& style, const std::string& text, double unit, double width,
                       double height) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = fontOf(style.font, style.font.charHeight * unit);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  // A width of 0, as MeasureToastText passes, leaves the width unset, so the measured size is the
  // text's natural width.
  if (width > 0) pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  if (style.layout == hud::TextLayout::SingleLineCentred) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  } else {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Whole lines up to the box's bottom; the last one ends with the ellipsis.
    pango_layout_set_height(layout, static_cast<int>(std::max(height, 1.0) * PANGO_SCALE));
  }
  return layout;
}

void setColour(cairo_t* cr, hud::Rgb colour) { cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0); }

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto* overlay = static_cast<const X11Overlays::Overlay*>(data);
  const hud::OverlayStyle& style = overlay->style;
  const double unit = overlay->scale.Device() / overlay->scale.windowFactor;  // GTK units per DIP
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  // No compositor is assumed: opaque, no rounded corners.
  setColour(cr, style.background);
  cairo_paint(cr);
  if (style.border) {
    // A 1-DIP frame in whole device pixels, at least one.
    const double line = std::max(std::round(overlay->scale.Device()), 1.0) / overlay->scale.windowFactor;
    setColour(cr, *style.border);
    cairo_set_line_width(cr, line);
    // The rectangle is inset by half the line width, so the stroke, which is centred on the path,
    // lies wholly inside the window.
    cairo_rectangle(cr, line / 2, line / 2, width - line, height - line);
    cairo_stroke(cr);
  }
  const double left = style.textInsets.left * unit;
  const double top = style.textInsets.top * unit;
  const double boxWidth = width - left - style.textInsets.right * unit;
  const double boxHeight = height - top - style.textInsets.bottom * unit;
  // When the insets leave no text box, the background and border stay drawn and only the text is
  // skipped.
  if (boxWidth <= 0 || boxHeight <= 0) return TRUE;
  PangoLayout* layout = newLayout(cr, style, overlay->text, unit, boxWidth, boxHeight);
  double y = top;
  if (style.layout == hud::TextLayout::SingleLineCentred) {
    int lineWidth = 0;
    int lineHeight = 0;
    pango_layout_get_pixel_size(layout, &lineWidth, &lineHeight);
    // Centres the line vertically: a 20-pixel line in a 60-pixel box starts (60 - 20) / 2 = 20
    // pixels below the top inset.
    y = top + (boxHeight - lineHeight) / 2;
  }
  cairo_save(cr);
  cairo_rectangle(cr, left, top, boxWidth, boxHeight);
  // The clip keeps wrapped lines and glyph overhang off the insets and border; the save/restore
  // pair drops the clip again afterwards.
  cairo_clip(cr);
  setColour(cr, style.text);
  cairo_move_to(cr, left, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  return TRUE;
}

GtkWidget* createWindow(X11Overlays::Overlay& overlay) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_title(GTK_WINDOW(window), std::string(overlay.style.windowClass).c_str());
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_widget_set_app_paintable(window, TRUE);
  // The handler receives the Overlay's address, so the Overlay must outlive the window; the
  // destructor destroys both windows for this reason.
  g_signal_connect(window, "draw", G_CALLBACK(draw), &overlay);
  // The window is realized first, because gtk_widget_get_window only has a GdkWindow to shape
  // after realizing.
  gtk_widget_realize(window);
  // Click-through: an empty input region. The toast takes clicks on Windows,
  // but without activation a click on it does nothing there either.
  cairo_region_t* empty = cairo_region_create();
  gdk_window_input_shape_combine_region(gtk_widget_get_window(window), empty, 0, 0);
  cairo_region_destroy(empty);
  return window;
}

unsigned long xidOf(void* window) {
  // Gives 0 while the overlay has never been shown, and also while its widget has no GdkWindow.
  if (window == nullptr) return 0;
  GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(window));
  return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

}  // namespace

X11Overlays::~X11Overlays() {
  // The windows are destroyed on the GTK thread, like all other GTK work here, and their pointers
  // are cleared.
  RunOnGtkThread([this] {
    for (Overlay* overlay : {&toast_, &preview_}) {
      if (overlay->window != nullptr) gtk_widget_destroy(static_cast<GtkWidget*>(overlay->window));
      overlay->window = nullptr;
    }
  });
}

int X11Overlays::MonitorDpi(Rect) {
  int dpi = static_cast<int>(kStandardDpi);
  // Starts at 96 and keeps that value unless the lambda runs; the Rect argument is ignored.
  RunOnGtkThread([&] { dpi = CurrentDisplayScale().Dpi(); });
  return dpi;
}

std::optional<int> X11Overlays::MeasureToastText(std::string_view text, int dpi) {
  std::optional<int> width;
  std::string copy(text);
  RunOnGtkThread([&] {
    // Device pixels: an image surface has no scale of its own.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // A dpi of 0 or below falls back to 96, which makes the unit 1; at 192 dpi the unit is 2, so
    // the text is measured at twice charHeight in pixels.
    PangoLayout* layout = newLayout(cr, toast_.style, copy, (dpi > 0 ? dpi : kStandardDpi) / kStandardDpi, 0, 0);
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Only the width is returned; the measured height is dropped.
    width = w;
  });
  return width;
}

// The bounds are device pixels; GTK places and sizes in its own units.
bool X11Overlays::show(Overlay& overlay, std::string_view text, Rect bounds) {
  // An empty or inverted box is refused before any GTK work is done.
  if (bounds.Width() <= 0 || bounds.Height() <= 0) return false;
  bool shown = false;
  // The text is copied into a string that the lambda then moves into the Overlay, which keeps it
  // for later draws.
  std::string copy(text);
  RunOnGtkThread([&] {
    // Without a default display no window can be made, so shown stays false.
    if (gdk_display_get_default() == nullptr) return;
    if (overlay.window == nullptr) overlay.window = createWindow(overlay);
    auto* window = static_cast<GtkWidget*>(overlay.window);
    const DisplayScale scale = CurrentDisplayScale();
    overlay.text = std::move(copy);
    overlay.scale = scale;
    // The bounds are converted with the scale taken at this show, the same scale that draw later
    // reads from overlay.scale.
    gtk_window_move(GTK_WINDOW(window), scale.DeviceToGtk(bounds.left), scale.DeviceToGtk(bounds.top));
    // Each side is kept at 1 or more, so a box that converts to 0 GTK units still gets a 1-unit
    // window.
    gtk_window_resize(GTK_WINDOW(window), std::max(scale.DeviceToGtk(bounds.Width()), 1),
                      std::max(scale.DeviceToGtk(bounds.Height()), 1));
    gtk_widget_show(window);
    // Queues a redraw so the new text appears even when the window was already visible and its
    // size is unchanged.
    gtk_widget_queue_draw(window);
    shown = true;
  });
  return shown;
}

void X11Overlays::hide(Overlay& overlay) {
  RunOnGtkThread([&] {
    if (overlay.window != nullptr) gtk_widget_hide(static_cast<GtkWidget*>(overlay.window));
  });
}

bool X11Overlays::ShowToast(std::string_view text, Rect bounds) { return show(toast_, text, bounds); }
void X11Overlays::HideToast() { hide(toast_); }
bool X11Overlays::ShowPreview(std::string_view text, Rect bounds) { return show(preview_, text, bounds); }
void X11Overlays::HidePreview() { hide(preview_); }

unsigned long X11Overlays::ToastWindowId() const {
  unsigned long id = 0;
  // Read on the GTK thread, because the Overlay is used on that thread only.
  RunOnGtkThread([&] { id = xidOf(toast_.window); });
  return id;
}

unsigned long X11Overlays::PreviewWindowId() const {
  unsigned long id = 0;
  RunOnGtkThread([&] { id = xidOf(preview_.window); });
  return id;
}

}  // namespace kv::platform::x11
