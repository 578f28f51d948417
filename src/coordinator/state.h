#pragma once
// The coordinator's fields and internal operations, shared by its source
// files. Operations whose names end in "Locked" run on the UI thread only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "coordinator/coordinator.h"

namespace kv::coordinator {

inline constexpr auto kDismissDelay = std::chrono::milliseconds(120);
inline constexpr auto kPanelShownDelay = std::chrono::milliseconds(16);
inline constexpr auto kResuspendDelay = std::chrono::seconds(5);
inline constexpr auto kSettingsIdleDestroyDelay = std::chrono::seconds(60);

struct Coordinator::State {
  explicit State(Deps d) : deps(d) {}

  Deps deps;

  mutable std::shared_mutex mu;  // window and systemTray
  std::shared_ptr<shell::WebWindow> window;
  std::shared_ptr<shell::Tray> systemTray;

  std::atomic<store::Store*> store{nullptr};

  std::mutex trayMu;
  std::function<void()> onTrayQuit;

  mutable std::mutex settingsMu;
  std::shared_ptr<shell::WebWindow> settingsWindow;

  std::atomic<uint64_t> settingsGen{0};
  std::atomic<uint64_t> dismissGen{0};
  std::atomic<uint64_t> panelHiddenGen{0};
  std::atomic<bool> panelUIReceiving{false};
  // A focus loss dismisses the panel only once it has had the focus in this
  // show: a window manager may report the previous hide's loss late.
  std::atomic<bool> panelFocusedSinceShow{false};
  std::atomic<bool> mainPinned{false};
  std::atomic<bool> autoHideSuspended{false};

  // --- coordinator.cpp ---

  bool onUi(std::function<void()> fn) const { return deps.shell.RunOnUIThreadAndWait(std::move(fn)); }
  std::shared_ptr<shell::WebWindow> getWindow() const;
  std::shared_ptr<shell::Tray> getSystemTray() const;
  std::shared_ptr<shell::WebWindow> getSettingsWindow() const;
  std::string language() const;
  void emit(std::string_view name, const shell::Json& payload);
  // Bumps the counter and runs actLocked on the UI thread after the delay,
  // unless the counter moved meanwhile (checked after the wait and again on
  // the UI thread).
  void runUnlessSuperseded(std::atomic<uint64_t>& generation, TaskRunner::Duration delay,
                           std::function<void()> actLocked);

  // --- panel.cpp ---

  void showMainWindowLocked(shell::WebWindow& panel);
  void bringMainWindowToFrontLocked(shell::WebWindow& panel);
  void toggleWindowLocked(shell::WebWindow& panel);
  void hideMainWindowLocked(shell::WebWindow& panel);
  void scheduleDismiss();
  void dismissMainIfAllowedLocked(bool requireFocusLost);
  void schedulePanelResuspend();
  void suspendHiddenMainWindowLocked();

  // --- settings_window.cpp ---

  std::shared_ptr<shell::WebWindow> ensureSettingsWindowLocked();
  void showSettingsWindowLocked(shell::WebWindow& settings);
  void hideSettingsWindowLocked(shell::WebWindow& settings);
  void scheduleSettingsIdleDestroy();
  void showSettingsLocked();

  // --- tray.cpp ---

  void applyLanguageLocked(std::string_view language);
  void quitFromTray();
};

}  // namespace kv::coordinator
