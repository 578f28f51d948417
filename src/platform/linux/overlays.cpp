#include "platform/linux/overlays.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/linux/gtk_loop.h"

namespace kv::platform::x11 {
namespace {

constexpr const char* kFont = "Sans 10";
constexpr int kPadding = 8;

PangoLayout* newLayout(cairo_t* cr, const std::string& text, int wrapWidth) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(kFont);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (wrapWidth > 0) {
    pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto* overlay = static_cast<const X11Overlays::Overlay*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  // No compositor is assumed: an opaque dark box with a light border.
  cairo_set_source_rgb(cr, 0.13, 0.13, 0.15);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.5);
  cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  PangoLayout* layout = newLayout(cr, overlay->text, overlay->wrap ? width - 2 * kPadding : 0);
  if (!overlay->wrap) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
  cairo_move_to(cr, kPadding, kPadding);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}

GtkWidget* createWindow(X11Overlays::Overlay& overlay) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(draw), &overlay);
  gtk_widget_realize(window);
  // Click-through: an empty input region.
  cairo_region_t* empty = cairo_region_create();
  gdk_window_input_shape_combine_region(gtk_widget_get_window(window), empty, 0, 0);
  cairo_region_destroy(empty);
  return window;
}

unsigned long xidOf(void* window) {
  if (window == nullptr) return 0;
  GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(window));
  return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

}  // namespace

X11Overlays::~X11Overlays() {
  RunOnGtkThread([this] {
    for (Overlay* overlay : {&toast_, &preview_}) {
      if (overlay->window != nullptr) gtk_widget_destroy(static_cast<GtkWidget*>(overlay->window));
      overlay->window = nullptr;
    }
  });
}

int X11Overlays::MonitorDpi(Rect) { return 96; }

std::optional<int> X11Overlays::MeasureToastText(std::string_view text, int) {
  std::optional<int> width;
  std::string copy(text);
  RunOnGtkThread([&] {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = newLayout(cr, copy, 0);
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    width = w;
  });
  return width;
}

bool X11Overlays::show(Overlay& overlay, std::string_view text, Rect bounds) {
  if (bounds.Width() <= 0 || bounds.Height() <= 0) return false;
  bool shown = false;
  std::string copy(text);
  RunOnGtkThread([&] {
    if (gdk_display_get_default() == nullptr) return;
    if (overlay.window == nullptr) overlay.window = createWindow(overlay);
    auto* window = static_cast<GtkWidget*>(overlay.window);
    overlay.text = std::move(copy);
    gtk_window_move(GTK_WINDOW(window), bounds.left, bounds.top);
    gtk_window_resize(GTK_WINDOW(window), bounds.Width(), bounds.Height());
    gtk_widget_show(window);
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
  RunOnGtkThread([&] { id = xidOf(toast_.window); });
  return id;
}

unsigned long X11Overlays::PreviewWindowId() const {
  unsigned long id = 0;
  RunOnGtkThread([&] { id = xidOf(preview_.window); });
  return id;
}

}  // namespace kv::platform::x11
