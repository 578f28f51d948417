/*
 * Reads, checks and saves the whole settings record, and drives the global shortcut manager, whose
 * queue paste actions the constructor wires to QueueService. Reads merge stored values with state
 * the coordinator holds live, and the live state wins for the queue pin, skip-duplicates and
 * window size. A save checks every field before changing anything. It then re-registers the
 * shortcuts, changes the login entry and writes all preferences in one store call. When a later
 * step fails it undoes the earlier ones, and only a full success pushes the values into the live
 * components. Shortcut recording pauses the manager under an epoch-checked timer, and the start-up
 * helpers apply stored state and start an hourly retention purge.
 */
#include "services/settings_service.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "applog/applog.h"
#include "clipwatcher/watcher.h"
#include "coordinator/coordinator.h"
#include "i18n/texts.h"
#include "hotkey/actions.h"
#include "hotkey/binding.h"
#include "hotkey/stored.h"
#include "platform/autostart_port.h"
#include "queue/queue.h"
#include "services/clip_service.h"
#include "services/queue_service.h"
#include "shell/app_events.h"
#include "shell/service_registry.h"
#include "shell/settings_codecs.h"
#include "store/setting_values.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::services {
namespace {

namespace keys = store::keys;

// Period of the loop in startRetentionLoop.
constexpr auto kRetentionInterval = std::chrono::hours(1);

// The panel's edge within the window limits; a size beyond any screen would
// only overflow the placement arithmetic.
int64_t boundPanelEdge(int64_t value, int minimum) { return std::clamp<int64_t>(value, minimum, coordinator::kMaxPanelEdge); }

// Bool settings are stored as the store's own text form, so the store's bool reads parse them
// back.
std::string boolText(bool value) { return store::formatBoolSetting(value); }

}  // namespace

// The manager is built from platform_.hotkeys and platform_.hook after platform_ has been moved
// in. This relies on platform_ being declared before manager_, since members initialise in
// declaration order.
SettingsService::SettingsService(coordinator::Coordinator& coord, QueueService& queue, SettingsPlatform platform)
    : coord_(coord),
      queue_(queue),
      platform_(std::move(platform)),
      manager_(coord.Runner(), platform_.hotkeys, platform_.hook, [&coord] { coord.ToggleWindow(); }) {
  // The manager starts actions as tasks of their own; their errors have no
  // one to go to.
  manager_.SetOnPasteQueueHead([&queue] { (void)queue.PasteQueueHeadForKey(); });
  // The last pasted entry comes from QueueService's own memory, so this shortcut works even after
  // the queue has emptied.
  manager_.SetOnPastePrevious([&queue] { (void)queue.PastePrevious(); });
}

// --- Reading ---

SettingsService::StoredHotkeys SettingsService::loadHotkeysFromStore(store::Store* store) {
  // Defaults come from the shared shortcut table, so a null store returns the table's bindings
  // with Win+V off.
  const auto& actions = hotkey::kShortcutActions;
  StoredHotkeys out{.toggle = std::string(actions[hotkey::kTogglePanel].defaultBinding),
                    .plainPaste = std::string(actions[hotkey::kPlainPaste].defaultBinding),
                    .pastePrevious = std::string(actions[hotkey::kPastePrevious].defaultBinding),
                    .winV = false};
  if (!store) return out;

  // The two optional bindings tell an absent key (default) from a stored
  // empty text (switched off) by a default no stored value can equal.
  const auto readOptional = [store](const char* key) -> std::optional<std::string> {
    // A stored empty text is returned as "" and means off; only the sentinel, which no stored
    // value can equal, marks the key as absent.
    auto read = store->GetStringSetting(key, hotkey::kUnsetBindingSentinel);
    if (read.error || read.value == hotkey::kUnsetBindingSentinel) return std::nullopt;
    return std::move(read.value);
  };
  hotkey::StoredBindingValues stored;
  // On a read error stored.toggle stays unset and LoadStoredBindings chooses. An absent key reads
  // as "".
  if (auto toggle = store->GetStringSetting(keys::kHotkeyToggle, ""); !toggle.error) stored.toggle = toggle.value;
  stored.plainPaste = readOptional(keys::kHotkeyPlainPaste);
  stored.pastePrevious = readOptional(keys::kHotkeyPastePrevious);
  // Unreadable counts as done: a user's chord is never replaced on a guess.
  const auto migrated = store->GetBoolSetting(keys::kHotkeyPastePreviousMigrated, false);
  // An error here makes this true, so the paste-previous binding is then treated as already
  // migrated.
  stored.pastePreviousMigrated = migrated.error || migrated.value;

  hotkey::LoadedBindings loaded = hotkey::LoadStoredBindings(stored);
  if (loaded.toggleFellBack) {
    applog::Log("hotkey: stored toggle \"{}\" cannot be migrated, using {}", *stored.toggle, loaded.toggle);
  }
  // A failed write only means the replacement is made again on the next read.
  const bool rewritten = !loaded.rewritePastePrevious ||
                         store->SetStringSetting(keys::kHotkeyPastePrevious, loaded.pastePrevious).has_value();
  if (loaded.recordPastePreviousMigrated && rewritten) {
    (void)store->SetBoolSetting(keys::kHotkeyPastePreviousMigrated, true);
  }
  out.toggle = std::move(loaded.toggle);
  out.plainPaste = std::move(loaded.plainPaste);
  out.pastePrevious = std::move(loaded.pastePrevious);
  out.winV = store->GetBoolSetting(keys::kHotkeyWinV, false).value;
  return out;
}

// Reads give their default on a database error, except where noted.
SettingsData SettingsService::readStoredSettings(store::Store& store) {
  SettingsData s;
  // The live queue state is the default, so a missing key, or a failed read, reports what the
  // queue is actually doing.
  const bool queueOn = coord_.GetQueue().IsEnabled();
  const auto queueEnabled = store.GetBoolSetting(keys::kQueueEnabled, queueOn);
  s.QueueEnabled = queueEnabled.error ? queueOn : queueEnabled.value;
  // An exact comparison is enough because saves store the mode already normalised; any other text
  // reads as fifo.
  s.QueueMode = store.GetStringSetting(keys::kQueueMode, queue::kModeFifo).value == queue::kModeLifo
                    ? queue::kModeLifo
                    : queue::kModeFifo;
  s.MaxHistory = store.MaxHistory();

  StoredHotkeys hotkeys = loadHotkeysFromStore(&store);
  s.ToggleHotkey = std::move(hotkeys.toggle);
  s.PlainPasteHotkey = std::move(hotkeys.plainPaste);
  s.PastePreviousHotkey = std::move(hotkeys.pastePrevious);
  s.WinV = hotkeys.winV;

  s.LaunchAtLogin = store.GetBoolSetting(keys::kLaunchAtLogin, false).value;
  s.ExcludedApps = store.GetStringSetting(keys::kExcludedApps, "").value;
  s.HistoryRetention = NormalizeRetention(store.GetStringSetting(keys::kHistoryRetention, "forever").value);
  s.ClearHistoryOnQuit = store.GetBoolSetting(keys::kClearHistoryOnQuit, false).value;
  s.PreviewHoverEnabled = store.GetBoolSetting(keys::kPreviewHoverEnabled, false).value;
  s.PreviewHoverDelayMs = NormalizePreviewDelay(store.GetStringSetting(keys::kPreviewHoverDelayMs, "ms500").value);
  s.PreviewSpaceEnabled = store.GetBoolSetting(keys::kPreviewSpaceEnabled, true).value;

  const store::IntLookup maxText = store.getIntSetting(keys::kMaxTextMB);
  // A missing key or a read error gives 4 MB, and a negative stored value clamps to 0, meaning no
  // limit; for example, -3 reads as 0.
  s.MaxTextMb = maxText.error || !maxText.found ? kDefaultMaxTextMB : std::max<int64_t>(maxText.value, 0);

  s.CollectSecrets = store.GetBoolSetting(keys::kCollectSecrets, true).value;
  s.RedactSecrets = store.GetBoolSetting(keys::kRedactSecrets, true).value;
  s.UpdateOnReuse = store.GetBoolSetting(keys::kUpdateOnReuse, false).value;
  s.Language = store.UserLanguage();
  // Unreadable counts as off: no usage event goes out on a guess.
  const auto usage = store.GetBoolSetting(keys::kUsageStatsEnabled, true);
  // A read error yields false here, even though the default passed in is true.
  s.UsageStatsEnabled = !usage.error && usage.value;
  s.Theme = NormalizeTheme(store.GetStringSetting(keys::kTheme, "system").value);
  return s;
}

// Without a store only the queue state is read live, and every other field keeps its default from
// SettingsData.
SettingsData SettingsService::GetSettings() {
  SettingsData s;
  if (store::Store* store = coord_.GetStore()) {
    s = readStoredSettings(*store);
  } else {
    s.QueueEnabled = coord_.GetQueue().IsEnabled();
    s.QueueMode = coord_.GetQueue().Mode();
  }
  // These fields always come from live state, even when a store exists: readStoredSettings reads
  // neither dedup nor window size.
  s.QueuePinWindow = coord_.IsMainWindowPinned();
  s.QueueDedup = coord_.GetWatcher().SkipDuplicates();
  const Size size = coord_.GetDefaultWindowSize();
  s.WindowWidth = size.width;
  s.WindowHeight = size.height;
  return s;
}

// --- Saving ---

Result<> SettingsService::setLaunchAtLogin(bool on) {
  // Switching the entry off needs no executable path; only switching it on does.
  if (!on) return platform_.autostart.Disable();
  if (platform_.executablePath.empty()) return Fail("executable path unknown");
  return platform_.autostart.Enable(platform_.executablePath);
}

// Errors are only logged, so the caller still returns the failure that caused the rollback.
void SettingsService::rollback(const SettingsData& previous, bool launchAtLoginChanged) {
  if (auto restored = manager_.SetHotkeys(previous.ToggleHotkey, previous.PlainPasteHotkey,
                                          previous.PastePreviousHotkey, previous.WinV);
      !restored) {
    applog::Log("restore shortcuts: {}", restored.error().message);
  }
  // An entry that was never changed is not touched, so a failed OS call cannot be undone twice.
  if (!launchAtLoginChanged) return;
  if (auto restored = setLaunchAtLogin(previous.LaunchAtLogin); !restored) {
    applog::Log("restore launch at login: {}", restored.error().message);
  }
}

void SettingsService::applySaved(const SettingsData& saved) {
  coord_.GetQueue().SetMode(saved.QueueMode);
  coord_.GetWatcher().SetSkipDuplicates(saved.QueueDedup);
  coord_.ApplyWindowSize(static_cast<int>(saved.WindowWidth), static_cast<int>(saved.WindowHeight));
  coord_.ApplyLanguage(saved.Language);
  coord_.HideHoverPreview();
  // Queue and history pages are told to refresh, because RedactSecrets and Language can change
  // what they display.
  queue_.emitQueueChanged();
  coord_.Emit(shell::events::kClipUpdated, int64_t{0});
}

Result<> SettingsService::UpdateSettings(SettingsData next) {
  // Serialises saves, so one save's previous snapshot cannot mix with another save's
  // registrations.
  std::lock_guard lock(updateMu_);
  store::Store* store = coord_.GetStore();
  if (!store) return Fail("store not ready");

  // The page shows the language being saved, so its messages use it.
  const std::string language = i18n::NormalizeLang(next.Language);
  // Normalises the three bindings and rejects invalid ones. Error messages use the language being
  // saved.
  auto bindings = hotkey::NormalizeAndValidateBindings(
      {next.ToggleHotkey, next.PlainPasteHotkey, next.PastePreviousHotkey}, language);
  if (!bindings) return Fail(bindings.error());
  next.ToggleHotkey = std::move((*bindings)[hotkey::kTogglePanel]);
  next.PlainPasteHotkey = std::move((*bindings)[hotkey::kPlainPaste]);
  next.PastePreviousHotkey = std::move((*bindings)[hotkey::kPastePrevious]);
  // The range 0 to 512 is inclusive: 0 means no limit, and 513 is refused before anything changes.
  if (next.MaxTextMb < 0 || next.MaxTextMb > kMaxTextMBLimit) {
    return Fail(std::string(i18n::Text(i18n::Msg::MaxTextRange, language)));
  }
  // Below the minimum the store keeps the minimum; beyond the maximum the
  // history would outgrow what it is built to search quickly.
  if (next.MaxHistory > store::kMaxMaxHistory) {
    return Fail(std::string(i18n::Text(i18n::Msg::MaxHistoryRange, language)));
  }

  // This snapshot is taken from the store and live state before any side effect, and every
  // rollback restores it.
  const SettingsData previous = GetSettings();

  // The language is set before SetHotkeys, so registration messages use the new language.
  manager_.SetLanguage(language);
  if (auto registered = manager_.SetHotkeys(next.ToggleHotkey, next.PlainPasteHotkey, next.PastePreviousHotkey,
                                            next.WinV);
      !registered) {
    (void)manager_.SetHotkeys(previous.ToggleHotkey, previous.PlainPasteHotkey, previous.PastePreviousHotkey,
                              previous.WinV);
    return Fail(i18n::Format(i18n::Msg::HotkeyRegisterFailed, language, registered.error().message));
  }

  const bool launchAtLoginChanged = next.LaunchAtLogin != previous.LaunchAtLogin;
  if (launchAtLoginChanged) {
    if (auto changed = setLaunchAtLogin(next.LaunchAtLogin); !changed) {
      // The entry did not change, so only the shortcuts go back.
      rollback(previous, false);
      return Fail(i18n::Format(i18n::Msg::LaunchAtLoginFailed, language, changed.error().message));
    }
  }

  // Normalisation comes after the side effects because these fields affect only what is stored and
  // applied below, not the registration.
  next.QueueMode = NormalizeQueueMode(next.QueueMode);
  next.Language = language;
  next.HistoryRetention = NormalizeRetention(next.HistoryRetention);
  next.WindowWidth = boundPanelEdge(next.WindowWidth, coordinator::kMinPanelWidth);
  next.WindowHeight = boundPanelEdge(next.WindowHeight, coordinator::kMinPanelHeight);
  next.PreviewHoverDelayMs = NormalizePreviewDelay(next.PreviewHoverDelayMs);
  next.Theme = NormalizeTheme(next.Theme);

  // Every preference goes into one SavePreferences call together with MaxHistory and the cutoff,
  // so a failure leaves the store's values as they were.
  const std::map<std::string, std::string> values{
      {keys::kQueueMode, next.QueueMode},
      {keys::kQueueDedup, boolText(next.QueueDedup)},
      {keys::kWindowWidth, std::to_string(next.WindowWidth)},
      {keys::kWindowHeight, std::to_string(next.WindowHeight)},
      {keys::kHotkeyToggle, next.ToggleHotkey},
      {keys::kHotkeyPlainPaste, next.PlainPasteHotkey},
      {keys::kHotkeyPastePrevious, next.PastePreviousHotkey},
      {keys::kHotkeyWinV, boolText(next.WinV)},
      {keys::kLaunchAtLogin, boolText(next.LaunchAtLogin)},
      {keys::kExcludedApps, next.ExcludedApps},
      {keys::kHistoryRetention, next.HistoryRetention},
      {keys::kClearHistoryOnQuit, boolText(next.ClearHistoryOnQuit)},
      {keys::kPreviewHoverEnabled, boolText(next.PreviewHoverEnabled)},
      {keys::kPreviewHoverDelayMs, next.PreviewHoverDelayMs},
      {keys::kPreviewSpaceEnabled, boolText(next.PreviewSpaceEnabled)},
      {keys::kMaxTextMB, std::to_string(next.MaxTextMb)},
      {keys::kCollectSecrets, boolText(next.CollectSecrets)},
      {keys::kRedactSecrets, boolText(next.RedactSecrets)},
      {keys::kUpdateOnReuse, boolText(next.UpdateOnReuse)},
      {keys::kLanguage, next.Language},
      {keys::kTheme, next.Theme},
      {keys::kUsageStatsEnabled, boolText(next.UsageStatsEnabled)},
  };
  // For "forever" the cutoff is 0, so saving purges nothing by age.
  const int64_t cutoff = RetentionCutoff(next.HistoryRetention, coord_.Runner().clock().NowUnix());
  if (auto saved = store->SavePreferences(values, next.MaxHistory, cutoff); !saved) {
    // A failed write also undoes the shortcuts and any login-entry change, so live state matches
    // the store again.
    rollback(previous, launchAtLoginChanged);
    return saved;
  }

  // Reached only after the store write succeeded.
  applySaved(next);
  return {};
}

Result<int64_t> SettingsService::CountTrimmedBy(int64_t maxHistory, std::string retention) {
  store::Store* store = coord_.GetStore();
  if (!store) return Fail("store not ready");
  // Counts, without saving anything, what the given limit and retention would remove; unknown
  // retention text counts as "forever", with cutoff 0.
  const int64_t cutoff = RetentionCutoff(NormalizeRetention(retention), coord_.Runner().clock().NowUnix());
  return store->CountTrimmed(maxHistory, cutoff);
}

// --- Shortcut status and recording ---

PermissionStatus SettingsService::CheckPermissions() {
  // A manager that is not running yet gets one start attempt here. A failed start leaves it
  // inactive, and the first branch below reports that.
  if (!manager_.Active()) (void)manager_.EnsureStarted();  // a failure shows as not running

  // Accessibility, InputMonitoring and PermissionsGranted keep their defaults of true; only
  // HotkeysReady and the messages vary.
  PermissionStatus status;
  status.Platform = platform_.platformName;
  if (!manager_.Active()) {
    status.HotkeysReady = false;
    status.Message = coord_.Text(i18n::Msg::HotkeysRegistering);
  } else if (const std::string failed = manager_.LastApplyError(); failed.empty()) {
    status.HotkeysReady = manager_.ShortcutsReady();
    status.Message = coord_.Text(i18n::Msg::HotkeysReady);
  } else {
    status.HotkeysReady = false;
    status.Message = i18n::Format(i18n::Msg::HotkeysPartlyFailed, coord_.Language(), failed);
  }
  return status;
}

void SettingsService::SuspendGlobalShortcuts() {
  std::lock_guard lock(recordingMu_);
  // Each call bumps the epoch and starts its own timer, and only the newest timer can end the
  // pause. For example, a suspend at 0 s takes epoch 1 and another at 5 s takes epoch 2; timer 1
  // then finds 1 ≠ 2 and does nothing.
  const uint64_t epoch = ++recordingEpoch_;
  // The manager is suspended only on the first call; a repeat call only restarts the time limit.
  if (!std::exchange(recording_, true)) manager_.Suspend();
  coord_.Runner().After(kRecordingPauseLimit, [this, epoch](std::stop_token) { endRecordingPause(epoch); });
}

// nullopt skips the epoch check, so a resume ends any pause in progress.
void SettingsService::ResumeGlobalShortcuts() { endRecordingPause(std::nullopt); }

void SettingsService::endRecordingPause(std::optional<uint64_t> epoch) {
  std::lock_guard lock(recordingMu_);
  // An ended or superseded pause returns here, so Resume runs at most once per pause.
  if (!recording_ || (epoch && *epoch != recordingEpoch_)) return;
  recording_ = false;
  if (epoch) applog::Log("hotkey: recording pause ended after {} s without resume", kRecordingPauseLimit.count());
  manager_.Resume();
}

// Always fails and leaves nothing to open.
Result<> SettingsService::OpenAccessibilitySettings() { return Fail("unsupported platform"); }

// Always reports access as granted.
bool SettingsService::RequestAccessibility() { return true; }

void SettingsService::OpenSettings() { coord_.ShowSettings(); }

void SettingsService::ToggleSettings() { coord_.ToggleSettings(); }

// --- Start-up and shut-down ---

void SettingsService::ApplyStoredHotkeys() {
  // Also works with a null store, which registers the default bindings.
  const StoredHotkeys stored = loadHotkeysFromStore(coord_.GetStore());
  manager_.SetLanguage(coord_.Language());
  if (auto applied = manager_.SetHotkeys(stored.toggle, stored.plainPaste, stored.pastePrevious, stored.winV);
      !applied) {
    applog::Log("hotkey: apply stored failed: {}", applied.error().message);
  }
}

void SettingsService::applyLaunchAtLogin() {
  store::Store* store = coord_.GetStore();
  if (!store) return;
  const auto stored = store->GetBoolSetting(keys::kLaunchAtLogin, false);
  // On a read error the OS entry is left alone, not set by a guess.
  if (stored.error) return;
  if (auto synced = setLaunchAtLogin(stored.value); !synced) {
    applog::Log("launch at login sync failed: {}", synced.error().message);
  }
}

void SettingsService::ApplyHistoryRetentionFromStore() {
  store::Store* store = coord_.GetStore();
  if (!store) return;
  const std::string stored = store->GetStringSetting(keys::kHistoryRetention, "forever").value;
  const int64_t cutoff = RetentionCutoff(NormalizeRetention(stored), coord_.Runner().clock().NowUnix());
  // Cutoff 0, as for "forever", means nothing to purge.
  if (cutoff == 0) return;
  if (auto purged = store->PurgeOlderThan(cutoff); !purged) {
    applog::Log("history retention purge failed: {}", purged.error().message);
  }
}

void SettingsService::startRetentionLoop() {
  // exchange lets only the first call start the loop.
  if (retentionLoopStarted_.exchange(true)) return;
  TaskRunner& runner = coord_.Runner();
  // The loop sleeps before it purges, so the first purge comes an hour after start, and it stops
  // once Sleep returns false.
  runner.Start([this, &runner](std::stop_token stop) {
    while (runner.Sleep(kRetentionInterval, stop)) ApplyHistoryRetentionFromStore();
  });
}

void SettingsService::ClearHistoryOnQuitIfNeeded() {
  store::Store* store = coord_.GetStore();
  // A missing store, or an unreadable setting, which yields the false default, leaves history
  // alone.
  if (!store || !store->GetBoolSetting(keys::kClearHistoryOnQuit, false).value) return;
  if (auto cleared = store->ClearHistory(); !cleared) {
    applog::Log("clear history on quit failed: {}", cleared.error().message);
  }
}

// --- Wiring ---

void LinkSettingsClipHotkeys(SettingsService* settings, ClipService* clips) {
  // With either pointer null the plain-paste shortcut is left without an action.
  if (!settings || !clips) return;
  settings->Hotkeys().SetOnPastePlain([clips] { (void)clips->PastePlainText(); });
}

void RegisterSettingsService(shell::ServiceRegistry& registry, SettingsService& settings) {
  // Every listed method is bound under its own member name.
  registry.Service("SettingsService", settings)
      .Method("GetSettings", &SettingsService::GetSettings)
      .Method("UpdateSettings", &SettingsService::UpdateSettings)
      .Method("CountTrimmedBy", &SettingsService::CountTrimmedBy)
      .Method("CheckPermissions", &SettingsService::CheckPermissions)
      .Method("SuspendGlobalShortcuts", &SettingsService::SuspendGlobalShortcuts)
      .Method("ResumeGlobalShortcuts", &SettingsService::ResumeGlobalShortcuts)
      .Method("OpenAccessibilitySettings", &SettingsService::OpenAccessibilitySettings)
      .Method("RequestAccessibility", &SettingsService::RequestAccessibility)
      .Method("OpenSettings", &SettingsService::OpenSettings)
      .Method("ToggleSettings", &SettingsService::ToggleSettings);
}

}  // namespace kv::services
