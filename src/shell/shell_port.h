#pragma once
// The desktop application shell as the portable code uses it: the run loop
// that owns the UI thread, web-view windows, the tray icon, native dialogs,
// and the traffic with the pages (service calls in, named events out). One
// implementation per desktop (a Win32 web-view host, GTK with WebKitGTK) and
// an in-memory one for tests (platform/sim/shell.h).
//
// Threads. Creating windows and trays and every call on them belong to the
// UI thread; other threads get there with RunOnUIThreadAndWait. The shell's
// own callbacks (focus, closing, tray clicks, menu items, re-open, the run
// hooks) run on the UI thread. Dialogs, EmitToPages, Quit, the Set*Handler
// calls and RunOnUIThreadAndWait may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "platform/types.h"
#include "shell/json.h"

namespace kv::shell {

struct Rgba {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;

  bool operator==(const Rgba&) const = default;
};

struct WindowOptions {
  std::string title;
  std::string url;  // inside the embedded front end: "/" or "/?view=settings"
  Size size;
  Size minSize;
  bool frameless = false;
  bool hidden = false;  // created without showing
  bool alwaysOnTop = false;
  Rgba background{255, 255, 255, 255};  // alpha 0: the page draws on a translucent window
  bool showInTaskbar = true;

  bool operator==(const WindowOptions&) const = default;
};

enum class CloseDecision { Close, Cancel };

// A top-level window hosting one page. A closed window ignores every call;
// its queries answer false, an empty size and handle 0.
class WebWindow {
 public:
  virtual ~WebWindow() = default;

  // Shows without taking the focus; the web view runs at full speed again.
  virtual void Show() = 0;
  // Hides the window and marks its web view not visible, so the engine
  // throttles its timers and drawing. On a hidden window it marks the web
  // view again (the engine may have woken it).
  virtual void Hide() = 0;
  // Gives the keyboard focus to a visible, not minimised window.
  virtual void Focus() = 0;
  virtual void Unminimise() = 0;
  // Asks the closing hook first; a cancelled close changes nothing.
  virtual void Close() = 0;
  virtual void SetAlwaysOnTop(bool on) = 0;
  virtual void SetSize(Size size) = 0;
  virtual void SetTitle(std::string title) = 0;

  virtual Size GetSize() const = 0;
  virtual bool IsVisible() const = 0;  // a minimised window counts as visible
  virtual bool IsFocused() const = 0;
  virtual bool IsMinimised() const = 0;
  virtual platform::WindowId NativeHandle() const = 0;

  // Each call adds a subscriber.
  virtual void OnFocusGained(std::function<void()> callback) = 0;
  virtual void OnFocusLost(std::function<void()> callback) = 0;
  // Asked before every close, the user's or Close()'s; replaces the previous
  // hook. Not asked when the application ends: its windows just go.
  virtual void SetClosingHook(std::function<CloseDecision()> hook) = 0;
};

struct MenuItem {
  std::string label;
  std::function<void()> onClick;
  bool separator = false;

  static MenuItem Separator() { return {.label = {}, .onClick = {}, .separator = true}; }
};

// The icon in the notification area.
class Tray {
 public:
  virtual ~Tray() = default;

  virtual void SetTooltip(std::string text) = 0;
  // A PNG image, used for light and dark task bars alike.
  virtual void SetIcon(std::vector<uint8_t> png) = 0;
  // Replaces the whole menu.
  virtual void SetMenu(std::vector<MenuItem> items) = 0;
  virtual void OpenMenu() = 0;
  // Replace the previous handler.
  virtual void SetClickHandler(std::function<void()> handler) = 0;
  virtual void SetRightClickHandler(std::function<void()> handler) = 0;
};

enum class DialogKind { Info, Warning, Error, Question };

struct MessageDialogOptions {
  DialogKind kind = DialogKind::Info;
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // in this order; empty: the platform's single OK button
  std::optional<size_t> defaultButton;  // chosen by Enter
  std::optional<size_t> cancelButton;   // chosen by Escape
  platform::WindowId parent = 0;        // 0: no parent window

  bool operator==(const MessageDialogOptions&) const = default;
};

struct FileFilter {
  std::string displayName;  // "JSON"
  std::string pattern;      // "*.json"

  bool operator==(const FileFilter&) const = default;
};

// Save dialogs may create folders; open dialogs pick one existing file.
struct FileDialogOptions {
  std::string title;
  std::string defaultName;  // save dialogs only
  std::vector<FileFilter> filters;
  platform::WindowId parent = 0;

  bool operator==(const FileDialogOptions&) const = default;
};

// A page's call of "Service.Method" with its arguments as a JSON array. The
// handler must not block the UI thread: it answers through `reply` exactly
// once, from any thread.
using PageCallReply = std::function<void(Result<Json>)>;
using PageCallHandler = std::function<void(std::string method, Json args, PageCallReply reply)>;

class ShellPort {
 public:
  struct RunHooks {
    // Before the loop runs; an error ends Run with it.
    std::function<Result<>()> startup;
    // Once, after startup, with the loop up.
    std::function<void()> started;
    // When an allowed quit ends the application, before its windows go.
    std::function<void()> shutdown;
  };

  virtual ~ShellPort() = default;

  // --- Application ---

  // Runs the hooks and the loop; owns the calling thread until the
  // application has ended.
  virtual Result<> Run(RunHooks hooks) = 0;
  // Every request to end the application, this one or the platform's own
  // (signals, the last window closing), asks the guard first; when it
  // refuses, nothing happens. Otherwise the shutdown hook runs, windows and
  // trays go and the loop ends. True when the application ended.
  virtual bool Quit() = 0;
  virtual void SetQuitGuard(std::function<bool()> shouldQuit) = 0;
  // Runs fn on the UI thread and waits for it; runs it at once when called
  // there. False, without running fn, once the loop has ended.
  virtual bool RunOnUIThreadAndWait(std::function<void()> fn) = 0;
  // The user activated the already running application. A handler replaces
  // the shell's default handling; platforms without such a notice never call it.
  virtual void SetReopenHandler(std::function<void(bool hasVisibleWindows)> handler) = 0;

  // --- Windows and tray (UI thread); nothing once the application has ended ---

  virtual std::shared_ptr<WebWindow> NewWindow(const WindowOptions& options) = 0;
  virtual std::shared_ptr<Tray> NewTray() = 0;

  // --- Dialogs: block the caller until answered ---

  // The chosen button's index; nothing when closed without a choice.
  virtual Result<std::optional<size_t>> ShowMessageDialog(const MessageDialogOptions& options) = 0;
  // The chosen path (UTF-8); nothing when cancelled.
  virtual Result<std::optional<std::string>> SaveFileDialog(const FileDialogOptions& options) = 0;
  virtual Result<std::optional<std::string>> OpenFileDialog(const FileDialogOptions& options) = 0;

  // --- Pages ---

  // Delivers the event to the pages of all windows, in call order; a page
  // still loading receives it once it is ready.
  virtual void EmitToPages(std::string_view name, const Json& payload) = 0;
  virtual void SetPageCallHandler(PageCallHandler handler) = 0;
};

}  // namespace kv::shell
