#pragma once
// The application shell on Win32 + WebView2: the message loop on the thread
// that creates it (the UI thread), web-view windows, tray icons and native
// dialogs. Without the WebView2 runtime everything but the pages works: the
// windows stay empty, the tray, the dialogs and the loop run as usual.
//
//   Win32Shell shell(instance, dataDir / L"WebView2", system);
//   if (auto web = shell.StartWebView(); !web) ...tell the user...
//   app->Run();  // ShellPort::Run owns the thread from here

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system_port.h"
#include "shell/shell_port.h"

namespace kv::platform::windows {

class ShellCore;
class Win32Tray;

class Win32Shell final : public shell::ShellPort {
 public:
  Win32Shell(HINSTANCE instance, std::wstring webViewDataFolder, SystemPort& system);
  ~Win32Shell() override;
  Win32Shell(const Win32Shell&) = delete;
  Win32Shell& operator=(const Win32Shell&) = delete;

  // UI thread, before the first window: loads WebView2. The error says what
  // is missing; the shell then runs without pages.
  Result<> StartWebView();
  // UI thread: the user started the program again.
  void Reopened();
  // UI thread, before Run: how the user is told, once, that a page could not
  // be created although the runtime started.
  void OnPagesFailed(std::function<void()> tell);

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
  // On the UI thread.
  bool quit();
  template <typename T, typename Fn>
  Result<T> onUiThread(Fn fn);

  HINSTANCE instance_;
  bool comReady_ = false;
  std::unique_ptr<ShellCore> core_;
  std::vector<std::shared_ptr<Win32Tray>> trays_;  // UI thread
  std::function<void()> shutdown_;                 // UI thread
  bool running_ = false;                           // UI thread

  std::mutex mu_;  // guards the handlers below, set from any thread
  std::function<bool()> quitGuard_;
  std::function<void(bool)> reopen_;
};

}  // namespace kv::platform::windows
