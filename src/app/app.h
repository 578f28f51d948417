#pragma once
// The program's object graph and life cycle, on whatever desktop and shell it
// is given: the simulated ones for tests and the devserver, a real desktop for
// the program itself. BuildApp creates and connects every long-lived object in
// the start-up order; Run hands the thread to the shell until the tray's quit
// item ends the application.
//
//   auto app = app::BuildApp(ports, shell, runner, {});
//   return app->Run();

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/app_service.h"
#include "applog/applog.h"
#include "base/error.h"
#include "base/task_runner.h"
#include "store/data_dir.h"
#include "updates/event_service.h"
#include "updates/update_service.h"

namespace kv::coordinator {
class Coordinator;
}
namespace kv::platform {
class AutostartPort;
class ClipboardPort;
class DesktopPort;
class HotkeyPort;
class KeyInputPort;
class KeyboardHookPort;
class OverlayPort;
}  // namespace kv::platform
namespace kv::services {
class ClipService;
class QueueService;
class SettingsService;
}  // namespace kv::services
namespace kv::shell {
class EventBus;
class ServiceRegistry;
class ShellPort;
}  // namespace kv::shell
namespace kv::store {
class Store;
}

namespace kv::app {

inline constexpr std::string_view kAppName = "Kelvarine";
inline constexpr std::string_view kAppDescription = "Clipboard manager with FIFO paste queue";

// The desktop the program runs on. Every reference outlives the App.
struct Ports {
  platform::ClipboardPort& clipboard;
  platform::DesktopPort& desktop;
  platform::KeyInputPort& keys;
  platform::HotkeyPort& hotkeys;
  platform::KeyboardHookPort& keyboardHook;
  platform::OverlayPort& overlays;
  platform::AutostartPort& autostart;
  platform::SystemPort& system;
  platform::HttpClient& http;
  std::string executablePath;  // what launch at login starts
  std::string platformName;    // "windows", "linux"
};

// The defaults are the real program's.
struct Options {
  // The data directory, for the log file and the database.
  std::function<Result<std::filesystem::path>()> dataDir = store::DataDir;
  // Opens the log file in the data directory; the path of the file.
  std::function<Result<std::filesystem::path>(const std::filesystem::path&)> setUpLog = applog::Setup;
  // Opens the database; empty: Store::Open in dataDir() with the runner's clock.
  std::function<Result<std::unique_ptr<store::Store>>()> openStore;
  ShellLogger shellLog;
  // How long a quit may take before the process is ended regardless, with
  // the database closed first.
  std::chrono::milliseconds quitDeadline = std::chrono::seconds(5);
  std::function<void(int status)> endProcess = [](int status) { std::_Exit(status); };
  updates::UpdateConfig update;
  updates::UsageConfig usage;
};

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the shell until the application ends: 0 after the tray's quit, 1
  // (after the fatal log line) when the services could not start. `started`
  // runs once the services have started (capture is on), on the UI thread.
  int Run(std::function<void()> started = nullptr);
  // The tray menu's quit item: allows the quit and ends the application.
  void Quit();

  coordinator::Coordinator& Coordinator();
  services::SettingsService& Settings();
  services::ClipService& Clips();
  services::QueueService& QueueService();
  shell::EventBus& Events();
  const shell::ServiceRegistry& Services() const;

 private:
  struct Graph;
  friend std::unique_ptr<App> BuildApp(Ports ports, shell::ShellPort& shell, TaskRunner& runner, Options options);
  explicit App(std::unique_ptr<Graph> graph);

  std::unique_ptr<Graph> g_;
};

// Creates and connects the whole program; nothing runs before Run. The runner
// is shut down (its tasks joined) when the App is destroyed, before the
// objects its tasks use.
std::unique_ptr<App> BuildApp(Ports ports, shell::ShellPort& shell, TaskRunner& runner, Options options);

}  // namespace kv::app
