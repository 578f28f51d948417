#pragma once
// A top-level Win32 window hosting one page in a WebView2 view. Without the
// WebView2 runtime the window still exists and behaves (show, hide, focus,
// close hook), only empty: the program's logic never has to ask.
//
// Sizes given to and read from the window are in 96-dpi units, scaled to
// the window's monitor (the program is per-monitor DPI aware).

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/page_bridge.h"
#include "shell/shell_port.h"

namespace kv::platform::windows {

class ShellCore;
class WebView;

class Win32WebWindow final : public shell::WebWindow, public shell::PageWindow {
 public:
  // UI thread. Null when the window cannot be created.
  static std::shared_ptr<Win32WebWindow> Create(ShellCore& core, const shell::WindowOptions& options);
  ~Win32WebWindow() override;

  // Sends a named event to this window's page (queued until it is ready).
  void Emit(std::string_view name, const shell::Json& payload);
  // Goes without asking the closing hook (the application ends).
  void Destroy();

  // WebWindow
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

  // PageWindow
  Result<> SetBackgroundColour(shell::Rgba colour) override;
  Result<> Minimise() override;
  Result<> ToggleMaximise() override;
  bool IsMaximised() const override;
  Result<> ClosePage() override;

 private:
  Win32WebWindow(ShellCore& core, const shell::WindowOptions& options);

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
  bool frameless() const { return options_.frameless; }
  int scaled(int units) const;
  bool translucent() const { return options_.background.alpha == 0; }
  // A translucent window without its page would be invisible yet take
  // clicks and the focus: it is never shown then.
  bool pageless() const;
  LRESULT hitTest(LPARAM lParam) const;
  // The web view's place: a frameless window keeps its resize edges free,
  // since the web view takes every mouse message over its bounds.
  RECT viewBounds() const;
  void sized(WPARAM kind);
  void pageFailed();
  void eraseBackground(HDC dc) const;
  void openOutside(const std::string& url);
  void destroyed();

  ShellCore& core_;
  const shell::WindowOptions options_;
  HWND hwnd_ = nullptr;
  std::shared_ptr<WebView> view_;
  std::shared_ptr<shell::PageBridge> bridge_;
  std::vector<std::function<void()>> onGained_;
  std::vector<std::function<void()>> onLost_;
  std::function<shell::CloseDecision()> closingHook_;
  WPARAM lastSize_ = SIZE_RESTORED;
  shell::Rgba background_;
};

}  // namespace kv::platform::windows
