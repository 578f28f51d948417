#pragma once
// The one object that owns the program's windows: the clipboard panel (the
// "main window"), the settings window and the tray icon, plus the native
// overlays. Every other part that needs a window shown, hidden, focused or
// told something goes through it; window work always runs on the shell's UI
// thread. It is also the hub through which the services reach the store, the
// queue and the clipboard watcher.
//
// Delayed actions (focus-loss dismissal, web-view re-suspension, settings
// window destruction) use generation counters: increment, remember, sleep on
// the task runner, act only if unchanged — checked after the sleep and again
// on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/geometry.h"
#include "base/task_runner.h"
#include "i18n/texts.h"
#include "shell/event_bus.h"
#include "shell/json.h"
#include "shell/shell_port.h"

namespace kv::store {
class Store;
}
namespace kv::queue {
class Queue;
}
namespace kv::clipwatcher {
class Watcher;
}
namespace kv::focus {
class FocusMemory;
}
namespace kv::hud {
class Overlays;
}
namespace kv::platform {
class DesktopPort;
}

namespace kv::coordinator {

inline constexpr int kDefaultPanelWidth = 360;
inline constexpr int kDefaultPanelHeight = 600;
inline constexpr int kMinPanelWidth = 340;
inline constexpr int kMinPanelHeight = 420;
// Beyond any screen; a larger stored size is read as this.
inline constexpr int kMaxPanelEdge = 16384;
inline constexpr int64_t kPanelSizeScheme = 3;

// What the coordinator works with. All references outlive the coordinator,
// and the runner is shut down before it goes: pending timers call back in.
struct Deps {
  shell::ShellPort& shell;
  shell::EventBus& events;
  TaskRunner& runner;
  platform::DesktopPort& desktop;
  focus::FocusMemory& focus;
  hud::Overlays& overlays;
  queue::Queue& queue;
  clipwatcher::Watcher& watcher;
};

class Coordinator {
 public:
  explicit Coordinator(Deps deps);
  ~Coordinator();
  Coordinator(const Coordinator&) = delete;
  Coordinator& operator=(const Coordinator&) = delete;

  // Wiring and access (any thread). The store may stay absent when the
  // database could not be opened; services then answer "store not ready".
  void SetStore(store::Store* store);
  store::Store* GetStore() const;
  // The stored interface language, normalised; Chinese without a store.
  std::string Language() const;
  // The message in that language.
  std::string Text(i18n::Msg msg) const;
  queue::Queue& GetQueue() const;
  clipwatcher::Watcher& GetWatcher() const;
  shell::ShellPort& Shell() const;
  TaskRunner& Runner() const;
  void SetWindow(std::shared_ptr<shell::WebWindow> window);
  std::shared_ptr<shell::WebWindow> GetWindow() const;

  // Sends an event to the pages. The list events ("clip:updated",
  // "queue:pasted", "history:added", "panel:dormant", "queue:changed",
  // "queue:enqueued") are dropped while the panel's front end is not receiving.
  void Emit(std::string_view name, const shell::Json& payload = nullptr);

  bool IsMainWindowPinned() const;
  void SetWindowPinned(bool pinned);
  void SetAutoHideSuspended(bool suspended);

  // Creates the hidden panel at its initial size and makes it the main
  // window: closing it only hides it, and losing the focus dismisses it.
  // Null when the shell has no window to give.
  std::shared_ptr<shell::WebWindow> CreatePanel();

  // Panel visibility.
  void ToggleWindow();
  // Shows the panel at the pointer, or brings it to the front when shown.
  void ShowWindow();
  void HideMainWindow();
  void BindMainWindowDismissOnFocusLost(const std::shared_ptr<shell::WebWindow>& window);
  void EnsureHiddenWebViewSuspended();

  // Panel size.
  Size InitialWindowSize();
  Size GetDefaultWindowSize() const;
  Result<> SetDefaultWindowSize(int width, int height);
  void ApplyWindowSize(int width, int height);

  // Overlays, run on the UI thread.
  void ShowEnqueueHUD(int index, std::string_view text);
  void ShowMessageHUD(std::string_view text);
  bool ShowHoverPreview(std::string_view text, double rowTop, double rowHeight);
  void HideHoverPreview();

  // Settings window and tray.
  void SetSystemTray(std::shared_ptr<shell::Tray> tray);
  void SetupTrayMenu(std::function<void()> onQuit);
  // The tray's texts and the settings window's title.
  void ApplyLanguage(std::string_view language);
  std::shared_ptr<shell::WebWindow> GetSettingsWindow() const;
  void ShowSettings();
  void ToggleSettings();
  void BindDockReopenToSettings();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace kv::coordinator
