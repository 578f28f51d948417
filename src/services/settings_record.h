#pragma once
// The settings as the settings view reads and saves them as a whole, and the
// shortcut status it shows. Their JSON forms are in shell/settings_codecs.h.
//
// The text settings with a fixed set of values are normalised by the same
// rule when read and when saved, so whatever is stored reads back as one of
// the accepted values. The language uses the tray's rule
// (i18n::NormalizeLang).

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::services {

inline constexpr int64_t kDefaultMaxTextMB = 4;
inline constexpr int64_t kMaxTextMBLimit = 512;

// Field defaults are what GetSettings reports without a store.
struct SettingsData {
  bool QueueEnabled = false;    // read only: the queue switches itself
  bool QueuePinWindow = false;  // read only: the queue tab pins the panel
  std::string QueueMode = "fifo";
  bool QueueDedup = false;
  int64_t MaxHistory = 500;
  int64_t WindowWidth = 360;
  int64_t WindowHeight = 600;
  std::string ToggleHotkey = "Alt+C";
  std::string PlainPasteHotkey = "Control+Shift+V";         // empty: off
  std::string PastePreviousHotkey = "Control+Shift+B";      // empty: off
  bool WinV = false;
  bool LaunchAtLogin = false;
  std::string ExcludedApps;  // executable paths, one per line
  std::string HistoryRetention = "forever";
  bool ClearHistoryOnQuit = false;
  bool PreviewHoverEnabled = false;
  std::string PreviewHoverDelayMs = "ms500";
  bool PreviewSpaceEnabled = true;
  int64_t MaxTextMb = kDefaultMaxTextMB;  // 0: no limit
  bool CollectSecrets = true;
  bool RedactSecrets = true;
  bool UpdateOnReuse = false;
  std::string Language = "zh-CN";
  bool UsageStatsEnabled = true;
  std::string Theme = "system";

  bool operator==(const SettingsData&) const = default;
};

// Whether the global shortcuts work, for the settings view.
struct PermissionStatus {
  bool Accessibility = true;
  bool InputMonitoring = true;
  bool HotkeysReady = false;
  bool PermissionsGranted = true;
  std::string Platform;  // "windows", "linux"
  std::string Message;
  std::string Hint;

  bool operator==(const PermissionStatus&) const = default;
};

// "24h", "7d" and "30d" stay (compared exactly); anything else is "forever".
std::string_view NormalizeRetention(std::string_view retention);
// Trimmed: "ms300" and "ms1000" stay; anything else is "ms500".
std::string_view NormalizePreviewDelay(std::string_view delay);
// Trimmed and lower-cased: "light" and "dark" stay; anything else is "system".
std::string_view NormalizeTheme(std::string_view theme);
// Trimmed and lower-cased: "lifo" stays; anything else is "fifo".
std::string_view NormalizeQueueMode(std::string_view mode);

// Unix seconds before which unpinned entries are purged; 0 for "forever"
// and any other text, meaning no purge.
int64_t RetentionCutoff(std::string_view retention, int64_t nowUnix);

}  // namespace kv::services
