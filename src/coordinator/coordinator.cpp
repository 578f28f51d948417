/*
 * Holds the coordinator's shared state and implements its wiring, event, pinning, panel-size and
 * overlay calls. Everything mutable sits in State behind s_: the store pointer is atomic, the
 * panel and tray sit under a shared mutex and the settings window under its own mutex, so the
 * accessors may be called from any thread. Window and overlay work is handed to State::onUi.
 * runUnlessSuperseded pairs a task-runner delay with a generation counter so that a later request
 * cancels an earlier pending one. Panel sizes live in the store's integer settings.
 */
#include "coordinator/coordinator.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "coordinator/state.h"
#include "hud/overlays.h"
#include "i18n/texts.h"
#include "shell/app_events.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::coordinator {
namespace {

// Events that would wake a hidden panel's web view; they only go out while
// its front end is receiving. It reloads its lists on "panel:shown" true.
bool wakesHiddenWebView(std::string_view name) {
  namespace ev = shell::events;
  // A short fixed list, searched linearly on every emit.
  static constexpr std::array kGated = {ev::kClipUpdated,  ev::kQueuePasted,  ev::kHistoryAdded,
                                        ev::kPanelDormant, ev::kQueueChanged, ev::kQueueEnqueued};
  return std::ranges::find(kGated, name) != kGated.end();
}

// A stored size far beyond what a screen can hold is clamped.
int toPixels(int64_t value) { return static_cast<int>(std::min<int64_t>(value, kMaxPanelEdge)); }

}  // namespace

// --- State helpers ---

std::shared_ptr<shell::WebWindow> Coordinator::State::getWindow() const {
  // Readers share the lock; SetWindow takes it exclusively.
  std::shared_lock lock(mu);
  return window;
}

std::shared_ptr<shell::Tray> Coordinator::State::getSystemTray() const {
  std::shared_lock lock(mu);
  return systemTray;
}

std::shared_ptr<shell::WebWindow> Coordinator::State::getSettingsWindow() const {
  std::lock_guard lock(settingsMu);
  return settingsWindow;
}

std::string Coordinator::State::language() const {
  store::Store* current = store.load();
  // Without a store the language falls back to Chinese.
  return current ? current->UserLanguage() : std::string(i18n::kLangChinese);
}

void Coordinator::State::emit(std::string_view name, const shell::Json& payload) {
  // Gated events are dropped, not queued; nothing replays them later.
  if (wakesHiddenWebView(name) && !panelUIReceiving.load()) return;
  deps.events.Emit(name, payload);
}

void Coordinator::State::runUnlessSuperseded(std::atomic<uint64_t>& generation, TaskRunner::Duration delay,
                                             std::function<void()> actLocked) {
  // Incrementing first makes each call supersede every earlier one. The counter is captured by
  // reference, so it must outlive any pending timer.
  const uint64_t g = ++generation;
  deps.runner.After(delay, [this, &generation, g, act = std::move(actLocked)](std::stop_token) {
    // The first check skips the UI hop for a stale task; the second catches a newer call made
    // while the hop was pending.
    if (generation.load() != g) return;
    onUi([&] {
      if (generation.load() == g) act();
    });
  });
}

// --- Wiring and access ---

Coordinator::Coordinator(Deps deps) : s_(std::make_unique<State>(deps)) {}

Coordinator::~Coordinator() = default;

void Coordinator::SetStore(store::Store* store) { s_->store.store(store); }
store::Store* Coordinator::GetStore() const { return s_->store.load(); }
std::string Coordinator::Language() const { return s_->language(); }
std::string Coordinator::Text(i18n::Msg msg) const { return std::string(i18n::Text(msg, s_->language())); }
queue::Queue& Coordinator::GetQueue() const { return s_->deps.queue; }
clipwatcher::Watcher& Coordinator::GetWatcher() const { return s_->deps.watcher; }
shell::ShellPort& Coordinator::Shell() const { return s_->deps.shell; }
TaskRunner& Coordinator::Runner() const { return s_->deps.runner; }

void Coordinator::SetWindow(std::shared_ptr<shell::WebWindow> window) {
  std::unique_lock lock(s_->mu);
  s_->window = std::move(window);
}

std::shared_ptr<shell::WebWindow> Coordinator::GetWindow() const { return s_->getWindow(); }

void Coordinator::Emit(std::string_view name, const shell::Json& payload) { s_->emit(name, payload); }

// --- Pinning and auto-hide ---

bool Coordinator::IsMainWindowPinned() const { return s_->mainPinned.load(); }

void Coordinator::SetWindowPinned(bool pinned) {
  // The flag is stored even with no panel yet.
  s_->mainPinned.store(pinned);
  const std::shared_ptr<shell::WebWindow> panel = s_->getWindow();
  if (!panel) return;
  s_->onUi([&] { panel->SetAlwaysOnTop(pinned); });
}

void Coordinator::SetAutoHideSuspended(bool suspended) {
  // Suspending invalidates any delayed action waiting on dismissGen; resuming does not.
  if (suspended) ++s_->dismissGen;
  s_->autoHideSuspended.store(suspended);
}

// --- Panel size ---

Size Coordinator::GetDefaultWindowSize() const {
  store::Store* store = s_->store.load();
  if (!store) return {kDefaultPanelWidth, kDefaultPanelHeight};
  const int64_t width = store->GetIntSetting(store::keys::kWindowWidth, kDefaultPanelWidth);
  // A stored width of 200, below 340, reads as 360; a stored 20000 reads as 16384.
  const int64_t height = store->GetIntSetting(store::keys::kWindowHeight, kDefaultPanelHeight);
  // Too small a stored size falls back to the default, not to the minimum.
  return {width < kMinPanelWidth ? kDefaultPanelWidth : toPixels(width),
          height < kMinPanelHeight ? kDefaultPanelHeight : toPixels(height)};
}

Result<> Coordinator::SetDefaultWindowSize(int width, int height) {
  // Requests below the minimum are raised to it, for example 300 to 340. Without a store the size
  // is applied but not saved; a failed write returns before the second write and before applying.
  width = std::max(width, kMinPanelWidth);
  height = std::max(height, kMinPanelHeight);
  if (store::Store* store = s_->store.load()) {
    if (auto ok = store->SetIntSetting(store::keys::kWindowWidth, width); !ok) return ok;
    if (auto ok = store->SetIntSetting(store::keys::kWindowHeight, height); !ok) return ok;
  }
  ApplyWindowSize(width, height);
  return {};
}

void Coordinator::ApplyWindowSize(int width, int height) {
  const std::shared_ptr<shell::WebWindow> panel = s_->getWindow();
  // Without a panel the size is only stored.
  if (!panel) return;
  s_->onUi([&] { panel->SetSize({width, height}); });
}

Size Coordinator::InitialWindowSize() {
  store::Store* store = s_->store.load();
  if (!store) return {kDefaultPanelWidth, kDefaultPanelHeight};
  // Sizes stored under an older scheme of defaults are reset once.
  if (store->GetIntSetting(store::keys::kWindowSizeScheme, 0) < kPanelSizeScheme) {
    (void)store->SetIntSetting(store::keys::kWindowWidth, kDefaultPanelWidth);
    (void)store->SetIntSetting(store::keys::kWindowHeight, kDefaultPanelHeight);
    (void)store->SetIntSetting(store::keys::kWindowSizeScheme, kPanelSizeScheme);
  }
  return GetDefaultWindowSize();
}

// --- Overlays ---

void Coordinator::ShowEnqueueHUD(int index, std::string_view text) {
  // The language is read before the hop to the UI thread.
  const std::string language = s_->language();
  s_->onUi([&] { s_->deps.overlays.ShowEnqueue(index, text, language); });
}

void Coordinator::ShowMessageHUD(std::string_view text) {
  s_->onUi([&] { s_->deps.overlays.ShowMessage(text); });
}

bool Coordinator::ShowHoverPreview(std::string_view text, double rowTop, double rowHeight) {
  const std::shared_ptr<shell::WebWindow> panel = s_->getWindow();
  // No panel or empty text gives false without any UI work.
  if (!panel || text.empty()) return false;
  const std::string language = s_->language();
  bool shown = false;
  s_->onUi([&] {
    const platform::WindowId handle = panel->NativeHandle();
    // A zero native handle means there is no native window to anchor to, so nothing is shown.
    if (handle != 0) shown = s_->deps.overlays.ShowContentPreview(text, language, handle, rowTop, rowHeight);
  });
  return shown;
}

void Coordinator::HideHoverPreview() {
  s_->onUi([&] { s_->deps.overlays.HideContentPreview(); });
}

}  // namespace kv::coordinator
