#pragma once
// The user's preferences read and changed as a whole. GetSettings assembles
// them from the settings table and the live queue, watcher and coordinator;
// UpdateSettings validates a changed record, registers the new global
// shortcuts and changes the launch-at-login entry before anything is stored,
// saves everything in one transaction, then applies it. A failure after the
// shortcuts or the entry changed puts them back, so a refused save leaves
// nothing changed.
//
// The service also owns the shortcut Manager, the history retention purge (at
// start-up and hourly), clearing the history at quit and the shortcut status
// the settings view shows.
//
// Shut the task runner down before destroying the service: the manager's and
// the retention loop's tasks use it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "hotkey/manager.h"
#include "services/settings_record.h"

namespace kv::coordinator {
class Coordinator;
}
namespace kv::hotkey {
class KeyboardHook;
}
namespace kv::platform {
class AutostartPort;
class HotkeyPort;
}  // namespace kv::platform
namespace kv::shell {
class ServiceRegistry;
}
namespace kv::store {
class Store;
}

namespace kv::services {

class ClipService;
class QueueService;

// What the service needs from the desktop it runs on. References outlive it.
struct SettingsPlatform {
  platform::HotkeyPort& hotkeys;
  hotkey::KeyboardHook& hook;
  platform::AutostartPort& autostart;
  std::string executablePath;  // what launch at login starts; empty when unknown
  std::string platformName;    // reported by CheckPermissions: "windows", "linux"
};

inline constexpr std::chrono::seconds kRecordingPauseLimit{60};

class SettingsService {
 public:
  // Creates the shortcut Manager with the default bindings: the toggle opens
  // and closes the panel, the queue's Control+V pastes its head and the
  // paste-previous shortcut its last pasted entry.
  SettingsService(coordinator::Coordinator& coord, QueueService& queue, SettingsPlatform platform);
  SettingsService(const SettingsService&) = delete;
  SettingsService& operator=(const SettingsService&) = delete;

  // --- Bound to the pages ---

  SettingsData GetSettings();
  // Errors: "store not ready"; in the language being saved, the binding
  // messages, the range messages, the registration and launch-at-login
  // failures with their cause; the store's.
  Result<> UpdateSettings(SettingsData next);
  // How many entries a save with this limit and retention would delete, so
  // the page can ask before lowering either.
  Result<int64_t> CountTrimmedBy(int64_t maxHistory, std::string retention);
  // Starts the manager first when it is not running.
  PermissionStatus CheckPermissions();
  // While the settings view records a shortcut, pressing the chord must not
  // fire the registered one. One pause however often the pages ask, ended by
  // the first Resume, and by itself kRecordingPauseLimit after the last
  // Suspend: a page reloaded or closed while recording never resumes.
  void SuspendGlobalShortcuts();
  void ResumeGlobalShortcuts();
  // Nothing to grant on these desktops.
  Result<> OpenAccessibilitySettings();
  bool RequestAccessibility();
  void OpenSettings();
  void ToggleSettings();

  // --- Start-up and shut-down ---

  hotkey::Manager& Hotkeys() { return manager_; }
  // Hands the stored bindings to the manager; failures are logged.
  void ApplyStoredHotkeys();
  // Brings the launch-at-login entry in line with the stored switch, with the
  // current executable path, so a moved installation is picked up.
  void applyLaunchAtLogin();
  void ApplyHistoryRetentionFromStore();
  // Purges by the stored retention every hour, the first time an hour from now.
  void startRetentionLoop();
  // Clears the unpinned history when the user asked for it.
  void ClearHistoryOnQuitIfNeeded();

 private:
  struct StoredHotkeys {
    std::string toggle;
    std::string plainPaste;
    std::string pastePrevious;
    bool winV = false;
  };

  // The bindings as stored, by the reading rules of the binding grammar; the
  // replacement of a broken paste-previous default is written back.
  StoredHotkeys loadHotkeysFromStore(store::Store* store);
  SettingsData readStoredSettings(store::Store& store);
  Result<> setLaunchAtLogin(bool on);
  void rollback(const SettingsData& previous, bool launchAtLoginChanged);
  void applySaved(const SettingsData& saved);
  // Ends the recording pause; with an epoch, only if no Suspend came since.
  void endRecordingPause(std::optional<uint64_t> epoch);

  coordinator::Coordinator& coord_;
  QueueService& queue_;
  SettingsPlatform platform_;
  std::mutex updateMu_;  // one UpdateSettings at a time
  std::atomic<bool> retentionLoopStarted_{false};
  std::mutex recordingMu_;  // before the manager's lock
  bool recording_ = false;
  uint64_t recordingEpoch_ = 0;
  hotkey::Manager manager_;
};

// Gives the plain-text paste shortcut its action once the clip service exists.
void LinkSettingsClipHotkeys(SettingsService* settings, ClipService* clips);

// Binds the methods the pages call under "SettingsService.<Method>". The
// service must outlive the registry.
void RegisterSettingsService(shell::ServiceRegistry& registry, SettingsService& settings);

}  // namespace kv::services
