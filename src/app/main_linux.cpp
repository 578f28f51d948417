// kelvarine: the program on an X11 desktop, with the GTK + WebKitGTK shell.
//
//   kelvarine [--data-dir DIR]
//
// The data directory defaults to $XDG_DATA_HOME/Kelvarine. One program runs
// per data directory: a second start asks the running one to open its
// settings and exits 0. SIGINT and SIGTERM act as the tray's quit item.

#include <glib-unix.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app.h"
#include "app/command_line.h"
#include "app/desktop_ports.h"
#include "applog/applog.h"
#include "base/thread_task_runner.h"
#include "platform/linux/shell_gtk.h"
#include "platform/linux/shell_instance.h"
#include "store/data_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;

constexpr std::string_view kUsage = "usage: kelvarine [--data-dir DIR]\n";

struct Flags {
  std::optional<fs::path> dataDir;
};

std::optional<Flags> parseFlags(int argc, char** argv) {
  const auto values = app::ParseFlagValues(argc, argv, {"--data-dir"});
  if (!values) return std::nullopt;
  Flags flags;
  if (const auto dir = values->find("--data-dir"); dir != values->end()) flags.dataDir = fs::absolute(dir->second);
  return flags;
}

Result<fs::path> dataDirectory(const Flags& flags) {
  if (!flags.dataDir) return store::DataDir();
  return app::PrepareDataDir(*flags.dataDir);
}

std::string executablePath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

gboolean quitOnSignal(gpointer app) {
  applog::Log("signal received, quitting");
  static_cast<app::App*>(app)->Quit();
  return G_SOURCE_CONTINUE;
}

int run(const Flags& flags) {
  auto dataDir = dataDirectory(flags);
  if (!dataDir) {
    fmt::print(stderr, "kelvarine: {}\n", dataDir.error().message);
    return 1;
  }
  auto instance = platform::gtk::ClaimInstance(*dataDir);
  if (!instance) {
    fmt::print(stderr, "kelvarine: {}\n", instance.error().message);
    return 1;
  }
  if (!*instance) {
    fmt::print("kelvarine: already running; asked it to open the settings\n");
    return 0;
  }

  // The accessibility bridge only warns when no accessibility bus runs.
  setenv("NO_AT_BRIDGE", "1", 0);
  // The pages draw without compositing (hardware acceleration policy NEVER):
  // the DMA-BUF renderer would only cost the UI process memory.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  // The engine's memory monitor polls every few seconds in this process and
  // in the web process: an idle program would never sleep. The pages are two
  // small ones of our own, with nothing to release under pressure.
  setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 0);
  // The pages run in the script interpreter: the web process is ~17 MiB
  // lighter, and the panel's short scripts need no compiler to show in time.
  setenv("JSC_useJIT", "0", 0);
  app::DesktopPorts desktop;
  auto shell = platform::gtk::GtkShell::Create({.appName = std::string(app::kAppName),
                                                .webDataDir = *dataDir / "webkit",
                                                .iconDir = *dataDir / "icons",
                                                .system = &desktop.system(),
                                                .log = [](std::string line) { applog::Log("{}", line); }});
  if (!shell) {
    fmt::print(stderr, "kelvarine: {}\n", shell.error().message);
    return 1;
  }

  ThreadTaskRunner runner;
  app::Options options;
  options.dataDir = [dir = *dataDir]() -> Result<fs::path> { return dir; };
  auto app = app::BuildApp(desktop.ForApp(executablePath()), **shell, runner, std::move(options));
  (*instance)->OnReopen([&shell] { (*shell)->NotifyReopen(); });
  g_unix_signal_add(SIGINT, quitOnSignal, app.get());
  g_unix_signal_add(SIGTERM, quitOnSignal, app.get());
  return app->Run();
}

}  // namespace

int main(int argc, char** argv) {
  const auto flags = parseFlags(argc, argv);
  if (!flags) {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  return run(*flags);
}
