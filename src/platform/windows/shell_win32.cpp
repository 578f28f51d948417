#include "platform/windows/shell_win32.h"

#include <objbase.h>

#include <algorithm>
#include <utility>

#include "applog/applog.h"
#include "platform/windows/dialogs.h"
#include "platform/windows/shell_core.h"
#include "platform/windows/shell_window.h"
#include "platform/windows/tray.h"

namespace kv::platform::windows {

Win32Shell::Win32Shell(HINSTANCE instance, std::wstring webViewDataFolder, SystemPort& system)
    : instance_(instance) {
  // WebView2 and the common dialogs want a single-threaded apartment.
  comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  core_ = std::make_unique<ShellCore>(instance, std::move(webViewDataFolder), system);
}

Win32Shell::~Win32Shell() {
  for (const auto& tray : trays_) tray->Remove();
  for (const auto& window : std::vector(core_->windows)) window->Destroy();
  core_.reset();
  if (comReady_) CoUninitialize();
}

Result<> Win32Shell::StartWebView() {
  auto started = core_->web().Start();
  if (started) applog::Log("shell: WebView2 runtime {}", core_->web().RuntimeVersion());
  return started;
}

void Win32Shell::Reopened() {
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(mu_);
    handler = reopen_;
  }
  if (!handler) return;
  const bool anyVisible =
      std::ranges::any_of(core_->windows, [](const auto& window) { return window->IsVisible(); });
  handler(anyVisible);
}

void Win32Shell::OnPagesFailed(std::function<void()> tell) { core_->pagesFailed = std::move(tell); }

Result<> Win32Shell::Run(RunHooks hooks) {
  if (!core_->OnUiThread()) return Fail(std::string("shell: Run must be called on the thread that made the shell"));
  if (running_) return Fail(std::string("shell: already running"));
  if (core_->Ended()) return Fail(std::string("shell: the application has ended"));
  running_ = true;
  shutdown_ = std::move(hooks.shutdown);
  if (hooks.startup) {
    if (auto started = hooks.startup(); !started) {
      core_->End();
      return started;
    }
  }
  if (hooks.started) hooks.started();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return {};
}

bool Win32Shell::quit() {
  std::function<bool()> guard;
  {
    std::lock_guard lock(mu_);
    guard = quitGuard_;
  }
  if (core_->Ended() || (guard && !guard())) return false;
  if (shutdown_) std::exchange(shutdown_, nullptr)();
  for (const auto& window : std::vector(core_->windows)) window->Destroy();
  for (const auto& tray : trays_) tray->Remove();
  core_->End();
  PostQuitMessage(0);
  return true;
}

bool Win32Shell::Quit() {
  bool ended = false;
  core_->RunAndWait([&] { ended = quit(); });
  return ended;
}

void Win32Shell::SetQuitGuard(std::function<bool()> shouldQuit) {
  std::lock_guard lock(mu_);
  quitGuard_ = std::move(shouldQuit);
}

bool Win32Shell::RunOnUIThreadAndWait(std::function<void()> fn) { return core_->RunAndWait(std::move(fn)); }

void Win32Shell::SetReopenHandler(std::function<void(bool hasVisibleWindows)> handler) {
  std::lock_guard lock(mu_);
  reopen_ = std::move(handler);
}

std::shared_ptr<shell::WebWindow> Win32Shell::NewWindow(const shell::WindowOptions& options) {
  if (!core_->OnUiThread() || core_->Ended()) return nullptr;
  auto window = Win32WebWindow::Create(*core_, options);
  if (window) core_->windows.push_back(window);
  return window;
}

std::shared_ptr<shell::Tray> Win32Shell::NewTray() {
  if (!core_->OnUiThread() || core_->Ended()) return nullptr;
  auto tray = Win32Tray::Create(instance_);
  if (tray) trays_.push_back(tray);
  return tray;
}

template <typename T, typename Fn>
Result<T> Win32Shell::onUiThread(Fn fn) {
  Result<T> result = Fail(std::string("shell: the application has ended"));
  core_->RunAndWait([&] { result = fn(); });
  return result;
}

Result<std::optional<size_t>> Win32Shell::ShowMessageDialog(const shell::MessageDialogOptions& options) {
  return onUiThread<std::optional<size_t>>([&] { return windows::ShowMessageDialog(options); });
}

Result<std::optional<std::string>> Win32Shell::SaveFileDialog(const shell::FileDialogOptions& options) {
  return onUiThread<std::optional<std::string>>([&] { return ShowSaveFileDialog(options); });
}

Result<std::optional<std::string>> Win32Shell::OpenFileDialog(const shell::FileDialogOptions& options) {
  return onUiThread<std::optional<std::string>>([&] { return ShowOpenFileDialog(options); });
}

void Win32Shell::EmitToPages(std::string_view name, const shell::Json& payload) {
  // Posted even from the UI thread, so events reach the pages in call order.
  core_->Post([core = core_.get(), name = std::string(name), payload] {
    for (const auto& window : std::vector(core->windows)) window->Emit(name, payload);
  });
}

void Win32Shell::SetPageCallHandler(shell::PageCallHandler handler) { core_->SetPageCallHandler(std::move(handler)); }

}  // namespace kv::platform::windows
