// kelvarine-devserver: the program on the simulated desktop and shell, for
// browser tests and work on the front end. Loopback only; see
// frontend/BRIDGE.md for the protocol and src/devserver/README.md for the
// control API.
//
//   kelvarine-devserver [--port N] [--data-dir DIR]
//
// Prints one line "devserver: listening http://127.0.0.1:PORT/?token=TOKEN"
// on the standard output once it accepts requests and captures copies; when
// the program cannot start it exits with status 1 after the error. SIGINT
// and SIGTERM act as the tray's quit item.

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "app/app.h"
#include "app/command_line.h"
#include "applog/applog.h"
#include "base/thread_task_runner.h"
#include "devserver/control.h"
#include "devserver/desk.h"
#include "devserver/event_stream.h"
#include "devserver/server.h"
#include "devserver/token.h"
#include "shell/event_bus.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;

struct Flags {
  int port = 0;
  std::optional<fs::path> dataDir;
};

constexpr std::string_view kUsage = "usage: kelvarine-devserver [--port N] [--data-dir DIR]\n";

std::optional<Flags> parseFlags(int argc, char** argv) {
  const auto values = app::ParseFlagValues(argc, argv, {"--port", "--data-dir"});
  if (!values) return std::nullopt;
  Flags flags;
  if (const auto port = values->find("--port"); port != values->end()) {
    const std::string& text = port->second;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), flags.port);
    if (ec != std::errc() || end != text.data() + text.size() || flags.port < 0 || flags.port > 65535) {
      return std::nullopt;
    }
  }
  if (const auto dir = values->find("--data-dir"); dir != values->end()) flags.dataDir = fs::path(dir->second);
  return flags;
}

Result<fs::path> freshTempDir() {
  std::string pattern = (fs::temp_directory_path() / "kelvarine-devserver-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return Fail(std::string("devserver: cannot create a temporary data directory"));
  return fs::path(pattern);
}

std::string executablePath() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// SIGINT and SIGTERM are taken by one thread and act as the tray's quit
// item; SIGUSR1 ends that thread once the program has ended.
class SignalQuit {
 public:
  // Before any other thread starts, so that every thread inherits the mask.
  SignalQuit() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    signal(SIGPIPE, SIG_IGN);
  }

  void Start(app::App& app) {
    thread_ = std::thread([this, &app] {
      for (;;) {
        int sig = 0;
        if (sigwait(&set_, &sig) != 0 || done_.load()) return;
        if (sig == SIGINT || sig == SIGTERM) {
          applog::Log("devserver: signal {}, quitting", sig);
          app.Quit();
        }
      }
    });
  }

  void Stop() {
    if (!thread_.joinable()) return;
    done_.store(true);
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }

 private:
  sigset_t set_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

int run(const Flags& flags) {
  SignalQuit signals;

  const bool ownDataDir = !flags.dataDir;
  fs::path dataDir;
  if (flags.dataDir) {
    dataDir = *flags.dataDir;
  } else {
    auto made = freshTempDir();
    if (!made) {
      fmt::print(stderr, "{}\n", made.error().message);
      return 1;
    }
    dataDir = *made;
  }
  auto token = devserver::NewToken();
  if (!token) {
    fmt::print(stderr, "{}\n", token.error().message);
    return 1;
  }

  int status = 1;
  {
    devserver::Desk desk;
    devserver::EventStream events;
    ThreadTaskRunner runner;

    app::Options options;
    options.dataDir = [dataDir] { return app::PrepareDataDir(dataDir); };
    auto app = app::BuildApp(desk.Ports(executablePath()), desk.shell, runner, std::move(options));
    app->Events().Subscribe(
        [&events](const std::string& name, const shell::Json& payload) { events.Publish(name, payload); });

    devserver::Control control(desk, *app);
    devserver::Server server(*token, desk, *app, events, control);
    auto port = server.Bind(flags.port);
    if (!port) {
      fmt::print(stderr, "{}\n", port.error().message);
      return 1;
    }
    std::thread listener([&server] { server.Listen(); });
    applog::Log("devserver: data directory {}", dataDir.string());
    // The signals act from the start on, and the address goes out once the
    // program captures copies: a test may copy as soon as it reads it.
    signals.Start(*app);
    status = app->Run([&] {
      fmt::print("devserver: listening http://127.0.0.1:{}/?token={}\n", *port, *token);
      std::fflush(stdout);
    });

    events.Close();
    server.Stop();
    listener.join();
    signals.Stop();
  }
  if (ownDataDir) {
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }
  return status;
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
