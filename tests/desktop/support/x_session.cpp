/*
 * Provides a private X display for tests. Xvfb is started on a display number it reports through
 * -displayfd, DISPLAY is set for this process, and the previous value is restored on destruction.
 * Optionally openbox is started, and setup waits until it marks the root window. Tools run through
 * RunTool with DISPLAY passed in their environment. EntryApp wraps the GTK app's ChildProcess: it
 * writes commands to stdin and watches the captured stdout lines for acknowledgments and text
 * updates. Every wait goes through WaitUntil, bounded by kWait.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kv::desktoptest {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Reads the display number Xvfb writes to its -displayfd descriptor.
std::optional<std::string> readDisplayNumber(int fd, std::chrono::milliseconds timeout) {
  // Reads one byte at a time until a newline, so when Xvfb writes "3\n" the result is "3" and the
  // display becomes ":3". EOF, such as Xvfb exiting, gives nothing.
  std::string number;
  auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char c;
    if (read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return number;
    number += c;
  }
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// The predicate is checked first, so a condition that already holds returns true even with a zero
// timeout.
bool XSession::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto deadline = SteadyClock::now() + timeout;
  while (!pred()) {
    if (SteadyClock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // poll interval, not a wait for an outcome
  }
  return true;
}

std::unique_ptr<XSession> XSession::Start(bool windowManager) {
  // Plain new is used because the constructor is private and make_unique cannot reach it.
  std::unique_ptr<XSession> session(new XSession);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  ChildOptions options;
  // The child inherits the write end under the same number, which matches the number passed after
  // -displayfd.
  options.passFd = fds[1];
  if (auto server = ChildProcess::Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp",
                                         "-screen", "0", "1280x800x24"},
                                        options)) {
    session->server_.emplace(std::move(*server));
  }
  // Closing the parent's write end means Xvfb's exit produces EOF in readDisplayNumber instead of
  // running out the whole kWait.
  close(fds[1]);
  auto number = session->server_ ? readDisplayNumber(fds[0], kWait) : std::nullopt;
  close(fds[0]);
  if (!number) {
    std::fprintf(stderr, "XSession: Xvfb did not start\n");
    return nullptr;
  }
  session->display_ = ":" + *number;
  if (const char* old = std::getenv("DISPLAY")) {
    session->hadDisplay_ = true;
    session->previousDisplay_ = old;
  }
  // This sets DISPLAY for the whole process. mergedEnvironment copies environ, so children started
  // later inherit it unless they override it.
  setenv("DISPLAY", session->display_.c_str(), 1);
  if (windowManager) {
    ChildOptions wmOptions;
    wmOptions.env = session->env();
    if (auto wm = ChildProcess::Start({"openbox", "--sm-disable"}, wmOptions)) session->wm_.emplace(std::move(*wm));
    // openbox counts as up once xprop shows _NET_SUPPORTING_WM_CHECK on the root window. Before
    // the property is set, the output lacks "window id".
    bool up = session->wm_ && WaitUntil([&] {
                auto out = session->Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
                return out && out->find("window id") != std::string::npos;
              });
    if (!up) {
      std::fprintf(stderr, "XSession: openbox did not start\n");
      return nullptr;
    }
  }
  return session;
}

XSession::~XSession() {
  // The window manager is stopped before the server it is connected to.
  wm_.reset();
  server_.reset();
  if (hadDisplay_) {
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

std::optional<std::string> XSession::Tool(const std::vector<std::string>& argv, const std::string& stdinData,
                                          std::chrono::milliseconds timeout) {
  return RunTool(argv, env(), timeout, stdinData);
}

bool XSession::CopyWithXclip(const std::string& text) {
  // xclip forks a child that owns the selection until another client takes it.
  ChildOptions options;
  options.env = env();
  options.pipeStdin = true;
  options.stdinData = text;
  auto xclip = ChildProcess::Start({"xclip", "-i", "-selection", "clipboard"}, options);
  // Success means the xclip process that was started exited with status 0 within kWait.
  return xclip && xclip->Wait(kWait) == 0;
}

std::optional<std::string> XSession::ClipboardText() {
  return Tool({"xclip", "-o", "-selection", "clipboard"});
}

uint64_t XSession::ActiveWindow() {
  auto out = Tool({"xdotool", "getactivewindow"});
  // xdotool prints the window id in decimal. Failure or unparsable output gives 0.
  return out ? std::strtoull(out->c_str(), nullptr, 10) : 0;
}

std::optional<EntryApp> XSession::StartEntryApp(const std::string& title) {
  ChildOptions options;
  options.env = {"DISPLAY=" + display_, "NO_AT_BRIDGE=1"};
  options.pipeStdin = true;
  options.captureStdout = true;
  auto app = ChildProcess::Start({KV_ENTRY_APP, title}, options);
  if (!app) return std::nullopt;
  auto line = app->WaitForLine([](const std::string& l) { return startsWith(l, "window "); }, kWait);
  if (!line) return std::nullopt;
  // The +7 skips the "window " prefix that the predicate matched.
  uint64_t window = std::strtoull(line->c_str() + 7, nullptr, 10);
  // Only checked when a window manager runs; without one, no window becomes active.
  if (wm_ && !WaitUntil([&] { return ActiveWindow() == window; })) return std::nullopt;
  return EntryApp(std::move(*app), window);
}

std::string EntryApp::Text() const {
  auto lines = process_.Lines();
  // The newest "text " line wins, since each change reports the whole content. With no such line,
  // the result is empty.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (startsWith(*it, "text ")) return it->substr(5);
  }
  return {};
}

bool EntryApp::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  // The last reported text counts, not any earlier one.
  return XSession::WaitUntil([&] { return Text() == text; }, timeout);
}

bool EntryApp::command(const std::string& line, const std::string& ack) {
  // Only lines after this count, so an acknowledgment left over from an earlier command is not
  // taken as this command's.
  size_t before = process_.Lines().size();
  if (!process_.WriteLine(line)) return false;
  return XSession::WaitUntil([&] {
    auto lines = process_.Lines();
    for (size_t i = before; i < lines.size(); ++i) {
      if (lines[i] == ack) return true;
    }
    return false;
  });
}

bool EntryApp::Copy(const std::string& text, bool secret) {
  return command((secret ? "copy-secret " : "copy ") + text, "copied");
}

bool EntryApp::CopyAs(const std::string& target, const std::string& text) {
  // The app splits at the first space after "copy-as ", so the target must contain no space. The
  // text may contain spaces.
  return command("copy-as " + target + " " + text, "copied");
}

bool EntryApp::CopyAndHang(const std::string& text) { return command("copy-and-hang " + text, "copied"); }

bool EntryApp::Clear() { return command("clear", "cleared"); }

// Succeeds only when the app exits with status 0 within kWait.
bool EntryApp::Quit() { return process_.WriteLine("quit") && process_.Wait(kWait) == 0; }

}  // namespace kv::desktoptest
