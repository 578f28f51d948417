/*
 * Runs the application shell on the GTK main loop and forwards requests from other threads to that
 * loop through core->ui. GtkShell holds only a shared ShellCore, which windows and trays also
 * receive, so all of them see one list of windows, trays, dialogs and handlers. Create initialises
 * GTK and the web context, and Run blocks in gtk_main until Quit. Quit consults the quit guard,
 * cancels open dialogs, runs the shutdown hook and tears down windows and trays before it leaves
 * the loop.
 */
#include "platform/linux/shell_gtk.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/linux/dialog_gtk.h"
#include "platform/linux/gtk_loop.h"
#include "platform/linux/shell_core.h"
#include "platform/linux/shell_scheme.h"
#include "platform/linux/shell_window.h"
#include "platform/linux/tray_ayatana.h"

namespace kv::platform::gtk {
namespace {

constexpr std::string_view kEnded = "the application has ended";

GtkWindow* windowWithHandle(const detail::ShellCore& core, WindowId handle) {
  // Handle 0 means no parent; an unknown handle also gives nullptr, so the dialog is shown without
  // a parent.
  if (handle == 0) return nullptr;
  for (const auto& window : core.windows) {
    if (window->NativeHandle() == handle) return window->Native();
  }
  return nullptr;
}

// Runs a dialog on the UI thread.
template <typename T>
Result<T> runDialog(detail::ShellCore& core, std::function<T()> dialog) {
  T answer{};
  // When the UI loop has ended the dialog does not run, and the call fails with kEnded instead of
  // returning the value-initialised answer.
  const bool ran = core.ui.RunAndWait([&] { answer = dialog(); });
  if (!ran) return Fail(std::string(kEnded));
  return answer;
}

}  // namespace

Result<std::unique_ptr<GtkShell>> GtkShell::Create(GtkShellOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) return Fail(std::string("cannot open the display (is DISPLAY set?)"));
  // Owned from now on, before the loop runs: the desktop ports run their GTK
  // work inline on the thread that owns it instead of waiting for the loop.
  g_main_context_acquire(g_main_context_default());
  g_set_prgname("kelvarine");
  g_set_application_name(options.appName.c_str());
  auto core = std::make_shared<detail::ShellCore>(std::move(options));
  core->webContext = NewWebContext(core->options.webDataDir);
  return std::unique_ptr<GtkShell>(new GtkShell(std::move(core)));
}

GtkShell::GtkShell(std::shared_ptr<detail::ShellCore> core) : core_(std::move(core)) {}

GtkShell::~GtkShell() {
  // Iterates over a copy of the list, so Destroy can change core_->windows without disturbing the
  // loop.
  for (const auto& window : std::vector(core_->windows)) window->Destroy();
  core_->trays.clear();
  if (core_->webContext) g_object_unref(core_->webContext);
  core_->webContext = nullptr;
}

Result<> GtkShell::Run(RunHooks hooks) {
  if (hooks.startup) {
    // A failing startup hook is returned before the loop starts, so neither started nor shutdown
    // is installed.
    if (auto started = hooks.startup(); !started) return started;
  }
  // Posted before gtk_main, so started runs on the UI thread once the loop is running.
  core_->ui.Post([started = std::move(hooks.started)] {
    if (started) started();
  });
  {
    std::lock_guard lock(core_->mu);
    shutdown_ = std::move(hooks.shutdown);
  }
  // running lets Quit call gtk_main_quit only while this call is inside gtk_main.
  core_->running = true;
  x11::SetGtkLoopEnded(false);
  gtk_main();
  core_->running = false;
  // Whoever still waits for this thread is released: the quit joins them next.
  core_->ui.End();
  x11::SetGtkLoopEnded(true);
  return {};
}

bool GtkShell::Quit() {
  // From another thread, Quit reruns itself on the UI thread and waits; if the lambda does not
  // run, ended stays false.
  if (!core_->ui.IsCurrent()) {
    bool ended = false;
    core_->ui.RunAndWait([this, &ended] { ended = Quit(); });
    return ended;
  }
  if (core_->ui.Ended()) return true;
  std::function<bool()> guard;
  std::function<void()> shutdown;
  {
    std::lock_guard lock(core_->mu);
    // The guard and the hook are copied under the lock and called after it is released, so either
    // may set handlers itself without deadlocking on the mutex.
    guard = core_->quitGuard;
    shutdown = shutdown_;
  }
  // A guard that answers false cancels the quit and leaves windows, trays and dialogs open.
  if (guard && !guard()) return false;
  // Answered "cancel" as soon as this returns to their loops, which then
  // give way to the end of the main loop.
  core_->dialogs.CancelAll();
  if (shutdown) shutdown();
  for (const auto& window : std::vector(core_->windows)) window->Destroy();
  for (const auto& tray : core_->trays) static_cast<AyatanaTray&>(*tray).Remove();
  // Guarded so that a Quit before Run, or outside gtk_main, never calls gtk_main_quit without a
  // loop.
  if (core_->running && gtk_main_level() > 0) gtk_main_quit();
  return true;
}

void GtkShell::SetQuitGuard(std::function<bool()> shouldQuit) {
  std::lock_guard lock(core_->mu);
  core_->quitGuard = std::move(shouldQuit);
}

bool GtkShell::RunOnUIThreadAndWait(std::function<void()> fn) { return core_->ui.RunAndWait(std::move(fn)); }

void GtkShell::SetReopenHandler(std::function<void(bool hasVisibleWindows)> handler) {
  std::lock_guard lock(core_->mu);
  core_->reopen = std::move(handler);
}

// Without a handler of the program's, the shell shows its first window.
void GtkShell::NotifyReopen() {
  bool visible = false;
  for (const auto& window : core_->windows) visible = visible || window->IsVisible();
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(core_->mu);
    handler = core_->reopen;
  }
  if (handler) {
    handler(visible);
  } else if (!visible && !core_->windows.empty()) {
    // The first window in creation order is the one shown and focused.
    core_->windows.front()->Show();
    core_->windows.front()->Focus();
  }
}

std::shared_ptr<shell::WebWindow> GtkShell::NewWindow(const shell::WindowOptions& options) {
  std::shared_ptr<GtkWebWindow> created;
  core_->ui.RunAndWait([&] {
    WebKitWebView* related = core_->windows.empty() ? nullptr : core_->windows.front()->View();
    created = GtkWebWindow::Create(core_, options, related);
    // Appended after creation, so the next NewWindow uses this view as its related view when this
    // is the first window.
    core_->windows.push_back(created);
  });
  return created;
}

std::shared_ptr<shell::Tray> GtkShell::NewTray() {
  std::shared_ptr<shell::Tray> created;
  core_->ui.RunAndWait([&] {
    created = std::make_shared<AyatanaTray>(core_, "kelvarine", core_->options.iconDir);
    core_->trays.push_back(created);
  });
  return created;
}

Result<std::optional<size_t>> GtkShell::ShowMessageDialog(const shell::MessageDialogOptions& options) {
  return runDialog<std::optional<size_t>>(
      *core_, [&] { return RunMessageDialog(windowWithHandle(*core_, options.parent), options, core_->dialogs); });
}

Result<std::optional<std::string>> GtkShell::SaveFileDialog(const shell::FileDialogOptions& options) {
  return runDialog<std::optional<std::string>>(*core_, [&] {
    return RunFileDialog(windowWithHandle(*core_, options.parent), options, FileDialogMode::Save, core_->dialogs);
  });
}

Result<std::optional<std::string>> GtkShell::OpenFileDialog(const shell::FileDialogOptions& options) {
  return runDialog<std::optional<std::string>>(*core_, [&] {
    return RunFileDialog(windowWithHandle(*core_, options.parent), options, FileDialogMode::Open, core_->dialogs);
  });
}

void GtkShell::EmitToPages(std::string_view name, const shell::Json& payload) {
  core_->ui.Post([core = core_, name = std::string(name), payload] {
    // The lambda owns copies of the core, name and payload because it runs later on the UI thread,
    // and it iterates over a copy of the window list.
    for (const auto& window : std::vector(core->windows)) window->Emit(name, payload);
  });
}

void GtkShell::SetPageCallHandler(shell::PageCallHandler handler) {
  std::lock_guard lock(core_->mu);
  core_->pageCalls = std::move(handler);
}

}  // namespace kv::platform::gtk
