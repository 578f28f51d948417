#pragma once
// Reading shortcut bindings back from the settings: the legacy numeric form of
// the panel toggle, the broken former paste-previous default, and the
// absent-versus-empty rules. Pure functions over the stored texts; the caller
// does the settings reads and the write-back.

#include <optional>
#include <string>
#include <string_view>

namespace kv::hotkey {

// Default passed when reading the two optional bindings, so that an absent key
// can be told from a stored empty text; no stored value can equal it.
inline constexpr std::string_view kUnsetBindingSentinel{"\0unset", 6};

// "<modifier mask>,<macOS key code>" (e.g. "9,8") as a binding text
// ("Control+Command+C"); nullopt when the text is not in that form or names
// an unknown key or no modifier.
std::optional<std::string> MigrateLegacyBinding(std::string_view text);

// Whether the text has the legacy "<number>,<number>" form, migratable or not.
bool IsLegacyBindingForm(std::string_view text);

// A stored panel-toggle value: the default when blank or in a legacy form
// that does not migrate, the migrated legacy form, or the normalised text.
std::string parseStoredBinding(std::string_view stored, std::string_view fallback);

// "Control+Shift+B" for the two legacy Alt+Command+V spellings of an old
// default; otherwise the input unchanged. Control+Alt+V is a valid chord a
// user may have chosen and is kept. Win+Alt+V spells the same chord as the
// old default, so the replacement is made once per database only.
std::string MigrateBrokenPastePreviousDefault(std::string_view text);

// Stored values of the three binding keys; nullopt = absent or unreadable.
struct StoredBindingValues {
  std::optional<std::string> toggle;
  std::optional<std::string> plainPaste;
  std::optional<std::string> pastePrevious;
  // The old paste-previous default was already looked for in this database.
  bool pastePreviousMigrated = false;
};

struct LoadedBindings {
  std::string toggle;
  std::string plainPaste;     // empty = switched off
  std::string pastePrevious;  // empty = switched off
  // The paste-previous value was replaced and must be written back.
  bool rewritePastePrevious = false;
  // The stored toggle was a legacy value that does not migrate: the default
  // took its place.
  bool toggleFellBack = false;
  // First read of this database: remember that the old default was looked
  // for, so a Win+Alt+V saved later is kept.
  bool recordPastePreviousMigrated = false;
};

LoadedBindings LoadStoredBindings(const StoredBindingValues& stored);

}  // namespace kv::hotkey
