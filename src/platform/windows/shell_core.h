#pragma once
// What the Windows shell, its windows and its trays share. The UI thread is
// the thread that created the shell; it owns every window. Other threads
// reach it through Post / RunAndWait, which queue the function and wake the
// loop with a message to a message-only window.

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system_port.h"
#include "platform/windows/webview_host.h"
#include "shell/shell_port.h"

namespace kv::platform::windows {

class Win32WebWindow;

class ShellCore {
 public:
  ShellCore(HINSTANCE instance, std::wstring webViewDataFolder, SystemPort& system);
  ~ShellCore();
  ShellCore(const ShellCore&) = delete;
  ShellCore& operator=(const ShellCore&) = delete;

  bool OnUiThread() const { return GetCurrentThreadId() == uiThread_; }
  // Any thread. False (fn dropped) once the loop has ended.
  bool Post(std::function<void()> fn);
  // Any thread: runs fn on the UI thread and waits; at once when already
  // there. False without running it once the loop has ended.
  bool RunAndWait(std::function<void()> fn);
  // UI thread: no more jobs; whoever waits is released.
  void End();
  bool Ended() const;

  // Any thread.
  void SetPageCallHandler(shell::PageCallHandler handler);
  shell::PageCallHandler PageCallHandler() const;

  HINSTANCE instance() const { return instance_; }
  WebViewEnvironment& web() { return web_; }
  SystemPort& system() { return system_; }

  // UI thread: the windows that are open, for events and the quit.
  std::vector<std::shared_ptr<Win32WebWindow>> windows;
  // UI thread: told once when a page cannot be shown although the runtime
  // was found (its creation failed).
  std::function<void()> pagesFailed;

 private:
  struct Job {
    std::function<void()> fn;
    std::shared_ptr<int> state;  // 0 waiting, 1 ran, 2 dropped; null: nobody waits
  };

  static LRESULT CALLBACK dispatcherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void runJobs();
  bool enqueue(Job job);

  HINSTANCE instance_;
  DWORD uiThread_;
  HWND dispatcher_ = nullptr;
  WebViewEnvironment web_;
  SystemPort& system_;

  mutable std::mutex mu_;
  std::condition_variable done_;
  std::deque<Job> jobs_;
  bool ended_ = false;
  shell::PageCallHandler pageCalls_;
};

}  // namespace kv::platform::windows
