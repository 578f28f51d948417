/*
 * Starts and stops the program's core with the shell. ServiceStartup makes sure a store is open
 * and restores the queue and watcher settings from it. It then installs the capture policy,
 * applies the stored settings, starts the watcher, and launches two runner tasks: delayed hotkey
 * setup with retries, and a periodic activity log. ServiceShutdown stops hotkeys and the watcher
 * before clearing history and closing the store.
 */
#include "app/app_service.h"

#include <utility>

#include <fmt/format.h>

#include "applog/applog.h"
#include "coordinator/coordinator.h"
#include "focus/focus_memory.h"
#include "platform/desktop_port.h"
#include "queue/queue.h"
#include "services/capture.h"
#include "services/settings_service.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::app {

// The counters are cumulative; the bracketed figures are differences from `previous`. For example,
// previous seq=10 read=8 captured=5 and now seq=13 read=10 captured=6 give seq=3 read=2
// captured=1. An unchanged sample yields no line.
std::optional<std::string> ActivityLine(const clipwatcher::Stats& previous, const clipwatcher::Stats& now,
                                        int queueLength) {
  if (now == previous) return std::nullopt;
  return fmt::format("clipboard: seq={} read={} self={} captured={} (last minute: seq={} read={} captured={}) queue={}",
                     now.SeqChanges, now.Reads, now.SelfWrites, now.Dispatched, now.SeqChanges - previous.SeqChanges,
                     now.Reads - previous.Reads, now.Dispatched - previous.Dispatched, queueLength);
}

AppService::AppService(AppServiceDeps deps) : deps_(std::move(deps)) {}

Result<> AppService::ServiceStartup() {
  coordinator::Coordinator& coord = deps_.coordinator;
  store::Store* store = coord.GetStore();
  if (!store) {
    auto opened = deps_.openStore();
    if (!opened) return Fail(opened.error());
    store = *opened;
    coord.SetStore(store);
  }

  deps_.focus.SetOwnProcessId(deps_.desktop.OwnProcessId());

  // The queue starts as the user left it; its model is set directly, since
  // nothing has changed that would need storing or announcing.
  queue::Queue& queue = coord.GetQueue();
  clipwatcher::Watcher& watcher = coord.GetWatcher();
  // A missing setting gives a disabled queue, no duplicate skipping and FIFO. Any stored mode
  // other than LIFO is treated as FIFO.
  queue.Enable(store->GetBoolSetting(store::keys::kQueueEnabled, false).value);
  watcher.SetSkipDuplicates(store->GetBoolSetting(store::keys::kQueueDedup, false).value);
  const std::string mode = store->GetStringSetting(store::keys::kQueueMode, queue::kModeFifo).value;
  queue.SetMode(mode == queue::kModeLifo ? queue::kModeLifo : queue::kModeFifo);

  // The capture policy is installed before the watcher starts below.
  deps_.capture.Install(watcher);
  // The queue paste hotkey counts as usable only while the queue is on and holds at least one
  // entry.
  deps_.settings.Hotkeys().SetQueuePasteOK([&queue] { return queue.IsEnabled() && queue.Len() > 0; });

  deps_.settings.applyLaunchAtLogin();
  deps_.settings.ApplyHistoryRetentionFromStore();
  deps_.settings.startRetentionLoop();

  // If the watcher fails to start, startup fails and neither runner task is started.
  if (auto started = watcher.Start(); !started) return started;

  TaskRunner& runner = coord.Runner();
  runner.Start([this, &runner](std::stop_token stop) {
    // Gives up without touching hotkeys if the runner is stopped during the delay.
    if (!runner.Sleep(kHotkeyStartDelay, stop)) return;
    deps_.settings.ApplyStoredHotkeys();
    tryStartHotkeys();
    pollHotkeys(stop);
  });
  runner.Start([this](std::stop_token stop) { logClipboardActivity(stop); });
  return {};
}

// ClearHistoryOnQuitIfNeeded runs after capture has stopped and before the store is closed.
Result<> AppService::ServiceShutdown() {
  deps_.settings.Hotkeys().Stop();
  deps_.coordinator.GetWatcher().Stop();
  deps_.settings.ClearHistoryOnQuitIfNeeded();
  if (store::Store* store = deps_.coordinator.GetStore()) return store->Close();
  return {};
}

void AppService::tryStartHotkeys() {
  auto started = deps_.settings.Hotkeys().EnsureStarted();
  if (!started && deps_.shellLog) deps_.shellLog(std::string(kHotkeyWarning) + started.error().message);
}

// Makes at most kHotkeyRetryAttempts more tries, each after kHotkeyRetryInterval. It stops once
// the manager is active or the runner stops.
void AppService::pollHotkeys(std::stop_token stop) {
  hotkey::Manager& manager = deps_.settings.Hotkeys();
  TaskRunner& runner = deps_.coordinator.Runner();
  for (int attempt = 0; attempt < kHotkeyRetryAttempts; ++attempt) {
    if (!runner.Sleep(kHotkeyRetryInterval, stop)) return;
    if (manager.Active()) return;
    tryStartHotkeys();
    if (manager.Active()) return;
  }
}

void AppService::logClipboardActivity(std::stop_token stop) {
  clipwatcher::Watcher& watcher = deps_.coordinator.GetWatcher();
  queue::Queue& queue = deps_.coordinator.GetQueue();
  TaskRunner& runner = deps_.coordinator.Runner();
  clipwatcher::Stats previous;
  while (runner.Sleep(kActivityInterval, stop)) {
    const clipwatcher::Stats now = watcher.Stats();
    if (auto line = ActivityLine(previous, now, queue.Len())) {
      applog::Log("{}", *line);
      // `previous` moves only when a line is logged, so a difference can span several intervals.
      previous = now;
    }
  }
}

}  // namespace kv::app
