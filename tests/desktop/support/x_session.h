#pragma once
// A private X desktop for tests: its own `Xvfb -displayfd N -noreset`, the
// openbox window manager, and (on demand) the GTK entry application as a paste
// target and clipboard owner. Tools (xclip, xdotool) run against it without a
// shell. Everything stops with the object. DISPLAY is set for the process so
// that code under test opens this display.
//
// Waiting is always on state with a bound (kWait), never a fixed pause.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace kv::desktoptest {

inline constexpr std::chrono::milliseconds kWait{10000};

// The GTK entry application (tests/desktop/support/entry_app.cpp): prints
// "window <id>" once mapped and "text <content>" after every change of its
// entry; takes stdin commands (see entry_app.cpp).
class EntryApp {
 public:
  explicit EntryApp(ChildProcess process, uint64_t window) : process_(std::move(process)), window_(window) {}

  uint64_t window() const { return window_; }
  pid_t pid() const { return process_.pid(); }
  // Waits until the entry holds exactly `text`.
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = kWait);
  // What the entry holds now (for failure messages).
  std::string Text() const;
  // Asks the app to own the clipboard with the text (and the privacy marker)
  // and waits until it does.
  bool Copy(const std::string& text, bool secret = false);
  // Offers the text's bytes under this one target only.
  bool CopyAs(const std::string& target, const std::string& text);
  // Owns the clipboard with the text, then answers nothing ever again.
  bool CopyAndHang(const std::string& text);
  bool Clear();
  // Ends the app as a user would (a clipboard manager gets its copy) and
  // waits for the exit.
  bool Quit();

 private:
  bool command(const std::string& line, const std::string& ack);

  ChildProcess process_;
  uint64_t window_;
};

class XSession {
 public:
  // Starts the server and the window manager; nothing (with the reason on
  // stderr) when either does not come up.
  static std::unique_ptr<XSession> Start(bool windowManager = true);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& display() const { return display_; }
  // "DISPLAY=:N" for child processes.
  std::vector<std::string> env() const { return {"DISPLAY=" + display_}; }

  // Starts the entry application, waits until its window is mapped and
  // active (when a window manager runs).
  std::optional<EntryApp> StartEntryApp(const std::string& title = "kv-entry");

  // Runs a tool (xdotool, xclip, xprop, ...) on this display to its end.
  std::optional<std::string> Tool(const std::vector<std::string>& argv, const std::string& stdinData = {},
                                  std::chrono::milliseconds timeout = kWait);

  // Another client (xclip) takes the CLIPBOARD selection with the text.
  bool CopyWithXclip(const std::string& text);
  // The CLIPBOARD text as another client reads it; nothing when unreadable.
  std::optional<std::string> ClipboardText();

  // The active window as the window manager reports it; 0 when none.
  uint64_t ActiveWindow();
  // Polls the predicate every few milliseconds until it holds or the bound passes.
  static bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = kWait);

 private:
  XSession() = default;

  std::optional<ChildProcess> server_;
  std::optional<ChildProcess> wm_;
  std::string display_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace kv::desktoptest
