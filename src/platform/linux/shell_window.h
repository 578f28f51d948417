#pragma once
// One top-level GTK window holding a WebKit web view with the embedded front
// end; the page's calls and events go through its PageBridge.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/display_scale.h"
#include "shell/page_bridge.h"
#include "shell/shell_port.h"

namespace kv::platform::gtk {

namespace detail {
struct ShellCore;
}

class GtkWebWindow final : public shell::WebWindow,
                           public shell::PageWindow,
                           public std::enable_shared_from_this<GtkWebWindow> {
 public:
  // UI thread. `related`: a view whose web process this one shares.
  static std::shared_ptr<GtkWebWindow> Create(std::shared_ptr<detail::ShellCore> core, const shell::WindowOptions& options,
                                              WebKitWebView* related);
  ~GtkWebWindow() override;

  void Show() override;
  void Hide() override;
  void Focus() override;
  void Unminimise() override;
  void Close() override;
  void SetAlwaysOnTop(bool on) override;
  void SetTitle(std::string title) override;
  void SetSize(Size size) override;
  Size GetSize() const override;
  bool IsVisible() const override;
  bool IsFocused() const override;
  bool IsMinimised() const override;
  WindowId NativeHandle() const override;
  void OnFocusGained(std::function<void()> callback) override;
  void OnFocusLost(std::function<void()> callback) override;
  void SetClosingHook(std::function<shell::CloseDecision()> hook) override;

  // PageWindow: the page's "Window" calls, on the UI thread.
  Result<> SetBackgroundColour(shell::Rgba colour) override;
  Result<> Minimise() override;
  Result<> ToggleMaximise() override;
  bool IsMaximised() const override;
  Result<> ClosePage() override;

  // UI thread.
  void Emit(std::string_view name, const shell::Json& payload) { bridge_->Emit(name, payload); }
  void Destroy();
  GtkWindow* Native() const { return window_; }
  WebKitWebView* View() const { return view_; }

 private:
  GtkWebWindow(std::shared_ptr<detail::ShellCore> core, const shell::WindowOptions& options);
  void build(WebKitWebView* related);
  void connectSignals();
  void onMessage(std::string_view text);
  void send(const std::string& message);
  bool askClose();
  void beginDrag();
  void keepPlacement();
  void onDestroyed();

  std::shared_ptr<detail::ShellCore> core_;
  const shell::WindowOptions options_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::shared_ptr<shell::PageBridge> bridge_;
  std::vector<std::function<void()>> onGained_;
  std::vector<std::function<void()>> onLost_;
  std::function<shell::CloseDecision()> closingHook_;
  struct Press {
    double x = 0;
    double y = 0;
    guint32 time = 0;
    bool valid = false;
  };
  Press press_;  // the latest left-button press in the view, for a window drag
  x11::DisplayScale scale_;  // window sizes are in 96-dpi units, scaled by it
  Point createdAt_;  // where the window was realised, before anybody moved it
  Size configured_;  // the size the page last heard of
  bool minimised_ = false;
  bool maximised_ = false;
  bool closed_ = false;
};

}  // namespace kv::platform::gtk
