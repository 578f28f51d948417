#include "platform/linux/shell_window.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <optional>
#include <utility>

#include "platform/linux/display_scale.h"
#include "platform/linux/shell_core.h"
#include "platform/linux/shell_scheme.h"

namespace kv::platform::gtk {
namespace {

GdkRGBA toGdk(shell::Rgba c) { return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0}; }

// Without a compositor nothing behind a window shows through it: such pages
// get an opaque white background instead of black.
shell::Rgba drawableBackground(GtkWindow* window, shell::Rgba wanted) {
  if (wanted.alpha == 255) return wanted;
  GdkScreen* screen = gtk_window_get_screen(window);
  if (gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen)) return wanted;
  return {255, 255, 255, 255};
}

// WebKitGTK has no app-region: a press on an element whose --kv-drag-region
// resolves to "drag" (the property inherits; "no-drag" on controls stops it)
// asks the shell to move the window.
constexpr char kDragScript[] = R"(
document.addEventListener('mousedown', (e) => {
  if (e.button !== 0 || !(e.target instanceof Element)) return;
  if (getComputedStyle(e.target).getPropertyValue('--kv-drag-region').trim() === 'drag') {
    window.webkit.messageHandlers.kelvarineDrag.postMessage('');
  }
}, true);
)";

// Where the X server has the window now; GDK's own idea lags behind moves
// made through other connections.
Point serverPosition(GdkWindow* window) {
  if (!GDK_IS_X11_WINDOW(window)) return {};
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (!XGetGeometry(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &root, &x, &y, &width, &height, &border, &depth)) {
    return {};
  }
  return {x, y};
}

// The position the desktop port gave the window, marked as user-set in its
// size hints, taken off so that a later show without a move does not repeat it.
std::optional<Point> takeRequestedPosition(GdkWindow* window) {
  if (!GDK_IS_X11_WINDOW(window)) return std::nullopt;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display, xid, &hints, &supplied) || (hints.flags & USPosition) == 0) return std::nullopt;
  hints.flags &= ~USPosition;
  XSetWMNormalHints(display, xid, &hints);
  return Point{hints.x, hints.y};
}

WebKitSettings* viewSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

std::string jsString(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

constexpr std::string_view kClosed = "window is closed";

}  // namespace

std::shared_ptr<GtkWebWindow> GtkWebWindow::Create(std::shared_ptr<detail::ShellCore> core,
                                                   const shell::WindowOptions& options, WebKitWebView* related) {
  std::shared_ptr<GtkWebWindow> window(new GtkWebWindow(std::move(core), options));
  const std::weak_ptr<GtkWebWindow> weak = window;
  window->bridge_ = shell::PageBridge::Create({.send = [weak](std::string message) {
                                                 if (auto self = weak.lock()) self->send(message);
                                               },
                                               .post = [core = std::weak_ptr(window->core_)](std::function<void()> fn) {
                                                 if (auto live = core.lock()) live->ui.Post(std::move(fn));
                                               },
                                               .window = window.get(),
                                               .system = window->core_->options.system,
                                               .platformName = "linux"});
  window->build(related);
  window->connectSignals();
  return window;
}

GtkWebWindow::GtkWebWindow(std::shared_ptr<detail::ShellCore> core, const shell::WindowOptions& options)
    : core_(std::move(core)), options_(options) {}

GtkWebWindow::~GtkWebWindow() { Destroy(); }

void GtkWebWindow::build(WebKitWebView* related) {
  scale_ = x11::CurrentDisplayScale();
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options_.title.c_str());
  gtk_window_set_default_size(window_, scale_.ToGtk(options_.size.width), scale_.ToGtk(options_.size.height));
  GdkGeometry hints{};
  hints.min_width = scale_.ToGtk(options_.minSize.width);
  hints.min_height = scale_.ToGtk(options_.minSize.height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(window_, !options_.frameless);
  gtk_window_set_skip_taskbar_hint(window_, !options_.showInTaskbar);
  gtk_window_set_skip_pager_hint(window_, !options_.showInTaskbar);
  gtk_window_set_keep_above(window_, options_.alwaysOnTop);

  const shell::Rgba background = drawableBackground(window_, options_.background);
  if (background.alpha < 255) {
    gtk_widget_set_visual(GTK_WIDGET(window_), gdk_screen_get_rgba_visual(gtk_window_get_screen(window_)));
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content_, "kelvarine");
  if (options_.frameless) {
    webkit_user_content_manager_register_script_message_handler(content_, "kelvarineDrag");
    WebKitUserScript* drag = webkit_user_script_new(kDragScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, drag);
    webkit_user_script_unref(drag);
  }
  WebKitSettings* settings = viewSettings();
  if (related) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content_,
                                         "settings", settings, nullptr));
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core_->webContext,
                                         "user-content-manager", content_, "settings", settings, nullptr));
  }
  g_object_unref(settings);
  // The page's CSS pixel is as many device pixels as the window's logical one.
  if (scale_.PageZoom() != 1.0) webkit_web_view_set_zoom_level(view_, scale_.PageZoom());
  const GdkRGBA colour = toGdk(background);
  webkit_web_view_set_background_color(view_, &colour);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // Realised now, so that the coordinator can place the window by its handle before the first show.
  gtk_widget_realize(GTK_WIDGET(window_));
  createdAt_ = serverPosition(gtk_widget_get_window(GTK_WIDGET(window_)));
  webkit_web_view_load_uri(view_, PageURI(options_.url).c_str());
}

void GtkWebWindow::connectSignals() {
  g_signal_connect(content_, "script-message-received::kelvarine",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                     static_cast<GtkWebWindow*>(self)->onMessage(jsString(result));
                   }),
                   this);
  g_signal_connect(content_, "script-message-received::kelvarineDrag",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
                     static_cast<GtkWebWindow*>(self)->beginDrag();
                   }),
                   this);
  // Before the view handles it: the press a drag starts from.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer self) -> gboolean {
                     auto* window = static_cast<GtkWebWindow*>(self);
                     if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
                       window->press_.x = event->x_root;
                       window->press_.y = event->y_root;
                       window->press_.time = event->time;
                       window->press_.valid = true;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_STARTED) static_cast<GtkWebWindow*>(self)->bridge_->PageLoading();
                   }),
                   this);
  // The bridge belongs to the embedded front end only: no navigation leaves it.
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) -> gboolean {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     WebKitNavigationAction* action =
                         webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (IsPageURI(uri ? uri : "")) return FALSE;
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto callbacks = static_cast<GtkWebWindow*>(self)->onGained_;
                     for (auto& callback : callbacks) callback();
                     return FALSE;
                   }),
                   this);
  // The program's own dialog taking the focus is no focus loss: a panel that
  // hides on focus loss stays under its dialog.
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<GtkWebWindow*>(data);
                     if (self->core_->dialogs.Any()) return FALSE;
                     auto callbacks = self->onLost_;
                     for (auto& callback : callbacks) callback();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto* self = static_cast<GtkWebWindow*>(data);
                     const bool minimised = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                     if (self->minimised_ && !minimised) self->bridge_->Emit("window:restore", nullptr);
                     self->minimised_ = minimised;
                     const bool maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     if (maximised != self->maximised_) {
                       self->maximised_ = maximised;
                       self->bridge_->Emit(maximised ? "window:maximise" : "window:unmaximise", nullptr);
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer data) -> gboolean {
                     auto* self = static_cast<GtkWebWindow*>(data);
                     Size size;
                     size.width = event->width;
                     size.height = event->height;
                     if (size != self->configured_) {
                       self->configured_ = size;
                       self->bridge_->Emit("window:resize", nullptr);
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     return !static_cast<GtkWebWindow*>(self)->askClose();
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkWebWindow*>(self)->onDestroyed();
                   }),
                   this);
}

void GtkWebWindow::send(const std::string& message) {
  if (closed_) return;
  webkit_web_view_evaluate_javascript(view_, shell::ReceiveScript(message).c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void GtkWebWindow::onMessage(std::string_view text) {
  const gchar* uri = webkit_web_view_get_uri(view_);
  if (!IsPageURI(uri ? uri : "")) return;
  // A "Window.Close" may drop the shell's reference to this window.
  const std::shared_ptr<GtkWebWindow> keep = shared_from_this();
  const std::shared_ptr<shell::PageBridge> bridge = bridge_;
  bridge->Receive(text, core_->pageCallHandler());
}

Result<> GtkWebWindow::SetBackgroundColour(shell::Rgba colour) {
  if (closed_) return Fail(std::string(kClosed));
  const GdkRGBA drawn = toGdk(drawableBackground(window_, colour));
  webkit_web_view_set_background_color(view_, &drawn);
  return {};
}

Result<> GtkWebWindow::Minimise() {
  if (closed_) return Fail(std::string(kClosed));
  gtk_window_iconify(window_);
  return {};
}

Result<> GtkWebWindow::ToggleMaximise() {
  if (closed_) return Fail(std::string(kClosed));
  gtk_window_is_maximized(window_) ? gtk_window_unmaximize(window_) : gtk_window_maximize(window_);
  return {};
}

bool GtkWebWindow::IsMaximised() const { return !closed_ && gtk_window_is_maximized(window_); }

Result<> GtkWebWindow::ClosePage() {
  Close();
  return {};
}

void GtkWebWindow::Show() {
  core_->ui.RunAndWait([this] {
    if (closed_) return;
    keepPlacement();
    gtk_window_set_focus_on_map(window_, FALSE);
    gtk_widget_show(GTK_WIDGET(window_));
  });
}

// The desktop port may have moved the hidden window (the panel goes near the
// pointer), but the window manager grants a move of an unmapped window only
// some time later, maybe after the map; the port therefore also leaves the
// position in the size hints. Told through GTK, the position becomes a
// program-set one that the window manager keeps when it maps the window. A
// window the user moved keeps its place; one nobody moved is placed by the
// window manager.
void GtkWebWindow::keepPlacement() {
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdkWindow) return;
  std::optional<Point> at = takeRequestedPosition(gdkWindow);
  if (!at) {
    const Point now = serverPosition(gdkWindow);
    if (now != createdAt_) at = now;
  }
  // The position is in device pixels, GTK's in its own units.
  if (at) gtk_window_move(window_, scale_.DeviceToGtk(at->x), scale_.DeviceToGtk(at->y));
}

// An unmapped web view counts as hidden for WebKit, which then throttles its
// timers and stops drawing; nothing else needs marking.
void GtkWebWindow::Hide() {
  core_->ui.RunAndWait([this] {
    if (!closed_) gtk_widget_hide(GTK_WIDGET(window_));
  });
}

void GtkWebWindow::Focus() {
  core_->ui.RunAndWait([this] {
    if (closed_ || !gtk_widget_get_visible(GTK_WIDGET(window_)) || minimised_) return;
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
    const guint32 time = GDK_IS_X11_WINDOW(gdkWindow) ? gdk_x11_get_server_time(gdkWindow) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(window_, time);
  });
}

void GtkWebWindow::Unminimise() {
  core_->ui.RunAndWait([this] {
    if (!closed_) gtk_window_deiconify(window_);
  });
}

void GtkWebWindow::Close() {
  core_->ui.RunAndWait([this] {
    if (!closed_ && askClose()) Destroy();
  });
}

void GtkWebWindow::SetAlwaysOnTop(bool on) {
  core_->ui.RunAndWait([this, on] {
    if (!closed_) gtk_window_set_keep_above(window_, on);
  });
}

void GtkWebWindow::SetTitle(std::string title) {
  core_->ui.RunAndWait([this, &title] {
    if (!closed_) gtk_window_set_title(window_, title.c_str());
  });
}

void GtkWebWindow::SetSize(Size size) {
  core_->ui.RunAndWait([this, size] {
    if (!closed_) gtk_window_resize(window_, std::max(scale_.ToGtk(size.width), 1), std::max(scale_.ToGtk(size.height), 1));
  });
}

Size GtkWebWindow::GetSize() const {
  Size size;
  core_->ui.RunAndWait([this, &size] {
    if (closed_) return;
    gtk_window_get_size(window_, &size.width, &size.height);
    size = {scale_.FromGtk(size.width), scale_.FromGtk(size.height)};
  });
  return size;
}

bool GtkWebWindow::IsVisible() const {
  bool visible = false;
  core_->ui.RunAndWait([this, &visible] { visible = !closed_ && gtk_widget_get_visible(GTK_WIDGET(window_)); });
  return visible;
}

bool GtkWebWindow::IsFocused() const {
  bool focused = false;
  core_->ui.RunAndWait([this, &focused] { focused = !closed_ && gtk_window_is_active(window_); });
  return focused;
}

bool GtkWebWindow::IsMinimised() const {
  bool minimised = false;
  core_->ui.RunAndWait([this, &minimised] { minimised = !closed_ && minimised_; });
  return minimised;
}

WindowId GtkWebWindow::NativeHandle() const {
  WindowId handle = 0;
  core_->ui.RunAndWait([this, &handle] {
    if (closed_) return;
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow)) handle = GDK_WINDOW_XID(gdkWindow);
  });
  return handle;
}

void GtkWebWindow::OnFocusGained(std::function<void()> callback) {
  core_->ui.RunAndWait([this, &callback] { onGained_.push_back(std::move(callback)); });
}

void GtkWebWindow::OnFocusLost(std::function<void()> callback) {
  core_->ui.RunAndWait([this, &callback] { onLost_.push_back(std::move(callback)); });
}

void GtkWebWindow::SetClosingHook(std::function<shell::CloseDecision()> hook) {
  core_->ui.RunAndWait([this, &hook] { closingHook_ = std::move(hook); });
}

void GtkWebWindow::beginDrag() {
  if (closed_ || !press_.valid) return;
  press_.valid = false;
  gtk_window_begin_move_drag(window_, 1, static_cast<gint>(press_.x), static_cast<gint>(press_.y), press_.time);
}

bool GtkWebWindow::askClose() {
  auto hook = closingHook_;
  return !hook || hook() == shell::CloseDecision::Close;
}

void GtkWebWindow::Destroy() {
  if (closed_ || !window_) return;
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void GtkWebWindow::onDestroyed() {
  // Leaving the shell's list may drop the last reference: keep this alive to the end.
  const std::shared_ptr<GtkWebWindow> keep = weak_from_this().lock();
  closed_ = true;
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_unref(content_);
  content_ = nullptr;
  std::erase_if(core_->windows, [this](const std::shared_ptr<GtkWebWindow>& w) { return w.get() == this; });
}

}  // namespace kv::platform::gtk
