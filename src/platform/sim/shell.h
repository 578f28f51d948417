#pragma once
// An in-memory application shell. Its UI thread is real: a loop on a thread
// of its own that runs RunOnUIThreadAndWait's functions and the shell's
// callbacks one at a time, as a desktop's would. Windows are records with the
// state the portable code can change or ask about; focus events are posted to
// the loop, so they arrive after the call that caused them, never inside it.
//
// Tests play the user through the methods below (each returns once the UI
// thread has handled it, focus events included), script the dialogs' answers
// and read back windows, trays, dialogs and page events. Window and tray calls
// made off the UI thread still work but are recorded, so a test can check
// that the program kept to the UI thread.
//
// With a SimDesktop, each window is also a window of the program's own
// process there: focusing it makes it the foreground window, and hiding,
// minimising or closing the foreground one leaves no foreground window.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sim/desktop.h"
#include "shell/shell_port.h"

namespace kv::platform::sim {

struct SimWindowState {
  shell::WindowOptions options;
  WindowId handle = 0;
  Size size;
  bool visible = false;
  bool focused = false;
  bool minimised = false;
  bool alwaysOnTop = false;
  bool webViewThrottled = false;
  bool closed = false;
};

struct SimTrayState {
  std::string tooltip;
  std::vector<uint8_t> icon;
  std::vector<shell::MenuItem> menu;
  int menuOpens = 0;
  bool removed = false;  // the application ended
};

// What the user does with the next dialog.
struct DialogAnswer {
  enum class Type { Button, Enter, Escape, Dismiss, Path, Fail };

  Type type = Type::Dismiss;
  std::string text;  // the button's label, the path or the error

  static DialogAnswer Button(std::string label) { return {Type::Button, std::move(label)}; }
  static DialogAnswer Enter() { return {Type::Enter, {}}; }    // the default button
  static DialogAnswer Escape() { return {Type::Escape, {}}; }  // the cancel button; cancels a file dialog
  static DialogAnswer Dismiss() { return {Type::Dismiss, {}}; }  // the close box: no choice
  static DialogAnswer Path(std::string path) { return {Type::Path, std::move(path)}; }
  static DialogAnswer Fail(std::string error) { return {Type::Fail, std::move(error)}; }
};

struct ShownDialog {
  enum class Type { Message, SaveFile, OpenFile };

  Type type = Type::Message;
  shell::MessageDialogOptions message;  // Message
  shell::FileDialogOptions file;        // SaveFile, OpenFile
};

struct PageEvent {
  std::string name;
  shell::Json payload;

  bool operator==(const PageEvent&) const = default;
};

namespace detail {
struct SimShellCore;
}

class SimShell final : public shell::ShellPort {
 public:
  explicit SimShell(SimDesktop* desktop = nullptr);
  ~SimShell() override;
  SimShell(const SimShell&) = delete;
  SimShell& operator=(const SimShell&) = delete;

  // --- The user (false when there is nothing to act on or the loop has ended) ---

  // Clicks a visible window: it gets the focus (and is restored if minimised).
  bool UserFocus(WindowId window);
  // Clicks another program's window (0: the desktop): no shell window keeps
  // the focus; with a SimDesktop that window becomes the foreground.
  bool UserFocusElsewhere(WindowId other = 0);
  // The window manager lags, as on a loaded machine: Focus requests wait for
  // GrantHeldFocus and the focus events of changes wait to be delivered.
  void HoldFocus();
  bool DeliverHeldFocusEvents();
  // Grants the latest Focus request (false when there is none to grant) and
  // ends the lag; the held events come first.
  bool GrantHeldFocus();
  bool UserMinimise(WindowId window);
  // The close box: asks the closing hook like Close().
  bool UserClose(WindowId window);
  bool ClickTray();
  bool RightClickTray();
  bool ClickMenuItem(std::string_view label);
  // Starts the program again while it runs.
  bool Reopen();
  // The web engine wakes a hidden window's page (as a platform may); the next
  // Hide has to throttle it again.
  bool WakeWebView(WindowId window);
  // A page calls "Service.Method": the call handler runs on the UI thread and
  // the future holds its reply.
  std::future<Result<shell::Json>> CallFromPage(std::string method, shell::Json args);
  // The handler the application set for the pages' calls (empty before).
  shell::PageCallHandler PageCalls() const;

  // --- Dialog script: answers in order; with none left a dialog is dismissed ---

  void ScriptDialog(DialogAnswer answer);
  size_t DialogAnswersLeft() const;

  // --- What happened ---

  std::vector<SimWindowState> Windows() const;  // in creation order, closed ones too
  std::optional<SimWindowState> Window(WindowId window) const;
  std::optional<SimTrayState> Tray() const;  // the latest tray
  std::vector<ShownDialog> Dialogs() const;
  std::vector<PageEvent> PageEvents() const;
  // "WebWindow.Show", "Tray.SetMenu", ... called off the UI thread, in order.
  std::vector<std::string> OffUiThreadCalls() const;
  bool Ended() const;

  // --- ShellPort ---

  Result<> Run(RunHooks hooks) override;
  bool Quit() override;
  void SetQuitGuard(std::function<bool()> shouldQuit) override;
  bool RunOnUIThreadAndWait(std::function<void()> fn) override;
  void SetReopenHandler(std::function<void(bool hasVisibleWindows)> handler) override;
  std::shared_ptr<shell::WebWindow> NewWindow(const shell::WindowOptions& options) override;
  std::shared_ptr<shell::Tray> NewTray() override;
  Result<std::optional<size_t>> ShowMessageDialog(const shell::MessageDialogOptions& options) override;
  Result<std::optional<std::string>> SaveFileDialog(const shell::FileDialogOptions& options) override;
  Result<std::optional<std::string>> OpenFileDialog(const shell::FileDialogOptions& options) override;
  void EmitToPages(std::string_view name, const shell::Json& payload) override;
  void SetPageCallHandler(shell::PageCallHandler handler) override;

 private:
  // Runs the user's action on the UI thread, then lets the events it posted run.
  bool userAction(std::function<bool()> action);

  // Shared with the windows and trays, which may outlive the shell.
  std::shared_ptr<detail::SimShellCore> core_;
  std::thread ui_;
};

}  // namespace kv::platform::sim
