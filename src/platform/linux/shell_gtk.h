#pragma once
// The application shell on GTK 3 and WebKitGTK 4.1 (X11): the GTK main loop
// on the thread that creates the shell, web-view windows whose pages come from
// the embedded front end through the "kv:" URI scheme, the bridge of
// frontend/BRIDGE.md, an AppIndicator tray and native dialogs.
//
// One web process serves every window: the first window's view is the one the
// others are created as related views of. Compositing is off (hardware
// acceleration policy NEVER): the lightest set-up that still shows a hidden,
// preloaded panel within a frame.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/system_port.h"
#include "shell/shell_port.h"

namespace kv::platform::gtk {

struct GtkShellOptions {
  std::string appName = "Kelvarine";
  // The web engine's own storage (the page's local storage).
  std::filesystem::path webDataDir;
  // Where the tray's icon image is written for the tray host to read.
  std::filesystem::path iconDir;
  // Shell.OpenURL; none: the call fails.
  platform::SystemPort* system = nullptr;
  std::function<void(std::string line)> log;
};

namespace detail {
struct ShellCore;
}

class GtkShell final : public shell::ShellPort {
 public:
  // Initialises GTK on the calling thread, which becomes the UI thread; an
  // error when there is no display.
  static Result<std::unique_ptr<GtkShell>> Create(GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // The program was started again (UI thread): the re-open handler runs.
  void NotifyReopen();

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
  explicit GtkShell(std::shared_ptr<detail::ShellCore> core);

  std::shared_ptr<detail::ShellCore> core_;
  std::function<void()> shutdown_;  // the run hook, guarded by the core's mutex
};

}  // namespace kv::platform::gtk
