// kelvarine: the program on an X11 desktop, with the GTK + WebKitGTK shell,
// and its command line.
//
//   kelvarine [--data-dir DIR]                start the program
//   kelvarine [--data-dir DIR] COMMAND ...     act on it (kelvarine --help)
//
// The data directory defaults to $XDG_DATA_HOME/Kelvarine. One program runs
// per data directory: a second start asks the running one to open its
// settings and exits 0. SIGINT and SIGTERM act as the tray's quit item.

#include <glib-unix.h>
#include <signal.h>
#include <stdlib.h>

#include <expected>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "app/app.h"
#include "app/command_line.h"
#include "app/desktop_ports.h"
#include "applog/applog.h"
#include "base/thread_task_runner.h"
#include "control/client.h"
#include "control/command_line.h"
#include "control/handler.h"
#include "platform/linux/shell_gtk.h"
#include "platform/linux/shell_instance.h"
#include "store/data_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;
using platform::gtk::ChannelError;
using platform::gtk::ChannelFailure;

constexpr platform::gtk::ChannelLimits kChannelLimits{.maxRequest = control::kMaxRequestBytes,
                                                      .maxReply = control::kMaxReplyBytes,
                                                      .requestTimeout = control::kRequestTimeout,
                                                      .replyTimeout = control::kReplyTimeout};

Result<fs::path> dataDirectory(const std::optional<fs::path>& named) {
  if (!named) return store::DataDir();
  return app::PrepareDataDir(*named);
}

control::Exchange toExchange(const std::expected<std::string, ChannelError>& reply) {
  if (reply) return {.reach = control::Reach::Answered, .text = *reply};
  switch (reply.error().kind) {
    case ChannelFailure::NotRunning:
      return {.reach = control::Reach::NotRunning, .text = reply.error().message};
    case ChannelFailure::Refused:
      return {.reach = control::Reach::Refused, .text = reply.error().message};
    case ChannelFailure::Broken:
      break;
  }
  return {.reach = control::Reach::Broken, .text = reply.error().message};
}

// A command only looks for the data directory: it creates nothing.
int runCommand(control::Invocation invocation) {
  auto dataDir = invocation.dataDir ? Result<fs::path>(*invocation.dataDir) : store::DataDirPath();
  if (!dataDir) {
    fmt::print(stderr, "kelvarine: {}\n", dataDir.error().message);
    return static_cast<int>(control::Status::Refused);
  }
  const fs::path socket = platform::gtk::InstanceSocketPath(*dataDir);
  return control::RunInvocation(std::move(invocation), *dataDir,
                                {.in = std::cin,
                                 .out = std::cout,
                                 .err = std::cerr,
                                 .send = [&socket](std::string_view line) {
                                   return toExchange(platform::gtk::ExchangeOnChannel(socket, line, kChannelLimits));
                                 }});
}

int askToReopen(const fs::path& dataDir) {
  const auto reply =
      platform::gtk::AskStartingInstance(dataDir, control::EncodeRequest({.command = "reopen"}), kChannelLimits);
  const Result<control::Reply> decoded = reply ? control::DecodeReply(*reply) : Fail(reply.error().message);
  if (!decoded || decoded->status != control::Status::Ok) {
    fmt::print(stderr, "kelvarine: the running Kelvarine did not answer: {}\n",
               decoded ? decoded->error : decoded.error().message);
    return 1;
  }
  fmt::print("kelvarine: already running; asked it to open the settings\n");
  return 0;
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

int run(const std::optional<fs::path>& namedDataDir) {
  auto dataDir = dataDirectory(namedDataDir);
  if (!dataDir) {
    fmt::print(stderr, "kelvarine: {}\n", dataDir.error().message);
    return 1;
  }
  auto instance = platform::gtk::ClaimInstance(*dataDir, kChannelLimits);
  if (!instance) {
    fmt::print(stderr, "kelvarine: {}\n", instance.error().message);
    return 1;
  }
  if (!*instance) return askToReopen(*dataDir);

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
  control::CommandHandler commands({.coordinator = app->Coordinator(),
                                    .clips = app->Clips(),
                                    .queue = app->QueueService(),
                                    .dataDir = *dataDir,
                                    .reopen = [&shell] { (*shell)->RunOnUIThreadAndWait([&shell] { (*shell)->NotifyReopen(); }); },
                                    .quit = [&app] { app->Quit(); }});
  g_unix_signal_add(SIGINT, quitOnSignal, app.get());
  g_unix_signal_add(SIGTERM, quitOnSignal, app.get());
  // Commands are answered once capture runs; until then they wait.
  const int code = app->Run([&] {
    (*instance)->Serve(
        [&commands](const Result<std::string_view>& request) {
          if (!request) return control::EncodeReply(control::Failure(control::Status::Refused, request.error().message));
          return commands.HandleLine(*request);
        },
        [](std::string line) { applog::Log("{}", line); });
  });
  // Before the objects the commands use go.
  (*instance)->StopServing();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = control::ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (const int* code = std::get_if<int>(&parsed)) return *code;
  control::Invocation& invocation = std::get<control::Invocation>(parsed);
  if (invocation.request) return runCommand(std::move(invocation));
  return run(invocation.dataDir);
}
