/*
 * Gives each stored setting one spelling. The settings table is keyed by these strings, and
 * Store's Get/Set methods and SavePreferences read and write rows under them, so renaming a
 * constant orphans the rows stored under the old name. Values are stored as text whatever their
 * type.
 */
#pragma once
// Every settings key of the program, with its default where one is fixed.

namespace kv::store::keys {

inline constexpr const char* kQueueEnabled = "queue_enabled";
inline constexpr const char* kQueueMode = "queue_mode";
inline constexpr const char* kQueueDedup = "queue_dedup";
// SavePreferences always rewrites this key with the clamped limit, and openFile clamps whatever it
// reads back.
inline constexpr const char* kMaxHistory = "max_history";
inline constexpr const char* kWindowWidth = "window_width";
inline constexpr const char* kWindowHeight = "window_height";
inline constexpr const char* kWindowSizeScheme = "window_size_scheme";
inline constexpr const char* kHotkeyToggle = "hotkey_toggle";
inline constexpr const char* kHotkeyPlainPaste = "hotkey_plain_paste";
inline constexpr const char* kHotkeyPastePrevious = "hotkey_paste_previous";
// Set once the old paste-previous default was replaced (or found absent).
inline constexpr const char* kHotkeyPastePreviousMigrated = "hotkey_paste_previous_migrated";
inline constexpr const char* kHotkeyWinV = "hotkey_win_v";
inline constexpr const char* kLaunchAtLogin = "launch_at_login";
inline constexpr const char* kExcludedApps = "excluded_apps";
inline constexpr const char* kHistoryRetention = "history_retention";
inline constexpr const char* kClearHistoryOnQuit = "clear_history_on_quit";
inline constexpr const char* kPreviewHoverEnabled = "preview_hover_enabled";
inline constexpr const char* kPreviewHoverDelayMs = "preview_hover_delay_ms";
inline constexpr const char* kPreviewSpaceEnabled = "preview_space_enabled";
inline constexpr const char* kMaxTextMB = "max_text_mb";
inline constexpr const char* kCollectSecrets = "collect_secrets";
inline constexpr const char* kRedactSecrets = "redact_secrets";
inline constexpr const char* kUpdateOnReuse = "update_on_reuse";
// UserLanguage reads this key with Chinese as the default and normalizes the result.
inline constexpr const char* kLanguage = "language";
inline constexpr const char* kTheme = "theme";
inline constexpr const char* kUsageStatsEnabled = "usage_stats_enabled";
inline constexpr const char* kAutoCheckUpdates = "auto_check_updates";
inline constexpr const char* kIgnoredUpdateVersion = "ignored_update_version";
inline constexpr const char* kSchemaVersion = "schema_version";
// store.cpp also deletes this key by its literal text when it drops an old index, so the two
// spellings must change together.
inline constexpr const char* kFtsBuilt = "fts_built";
// The Unicode version the index was folded with.
inline constexpr const char* kSearchFolding = "search_folding";

}  // namespace kv::store::keys
