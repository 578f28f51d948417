#pragma once
// The start-up service: what has to happen once the shell starts the services
// and before its loop runs (the settings that take effect at start, the
// capture policy on the clipboard watcher, the delayed start of the global
// shortcuts, the clipboard activity line), and the orderly end when the
// application quits. It has no methods for the pages.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "clipwatcher/watcher.h"

namespace kv::coordinator {
class Coordinator;
}
namespace kv::focus {
class FocusMemory;
}
namespace kv::platform {
class DesktopPort;
}
namespace kv::services {
class CapturePolicy;
class QueueService;
class SettingsService;
}  // namespace kv::services
namespace kv::store {
class Store;
}

namespace kv::app {

using namespace std::chrono_literals;

// The global shortcuts start this long after the services, then retry.
inline constexpr std::chrono::milliseconds kHotkeyStartDelay = 200ms;
inline constexpr std::chrono::seconds kHotkeyRetryInterval = 2s;
inline constexpr int kHotkeyRetryAttempts = 30;
inline constexpr std::chrono::seconds kActivityInterval = 60s;

inline constexpr std::string_view kHotkeyWarning =
    "hotkey registration failed (accessibility permission may be required): ";

// The shell's own logger (warning-level lines). The desktop shells keep their
// default one, which discards them; empty here means the same.
using ShellLogger = std::function<void(std::string_view line)>;

// The activity line for the counters now, against those of the previous line;
// nothing when no counter moved.
std::optional<std::string> ActivityLine(const clipwatcher::Stats& previous, const clipwatcher::Stats& now,
                                        int queueLength);

struct AppServiceDeps {
  coordinator::Coordinator& coordinator;
  services::QueueService& queue;
  services::SettingsService& settings;
  services::CapturePolicy& capture;
  focus::FocusMemory& focus;
  platform::DesktopPort& desktop;
  // Opens the database when the entry point could not; it then stays open.
  std::function<Result<store::Store*>()> openStore;
  ShellLogger shellLog;
};

class AppService {
 public:
  explicit AppService(AppServiceDeps deps);
  AppService(const AppService&) = delete;
  AppService& operator=(const AppService&) = delete;

  // Run by the shell before its loop, first among the services. Fails when
  // the database cannot be opened or the watcher cannot start.
  Result<> ServiceStartup();
  // Run by the shell on the UI thread when an allowed quit ends the application.
  Result<> ServiceShutdown();

  // One attempt to start the shortcuts; a failure goes to the shell's logger.
  void tryStartHotkeys();
  // Retries every kHotkeyRetryInterval until the shortcuts are active, at most
  // kHotkeyRetryAttempts times.
  void pollHotkeys(std::stop_token stop);
  // The activity line every kActivityInterval while something happened.
  void logClipboardActivity(std::stop_token stop);

 private:
  AppServiceDeps deps_;
};

}  // namespace kv::app
