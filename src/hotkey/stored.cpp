/*
 * Turns stored shortcut values into bindings. A legacy "mask,code" value with a macOS key code is
 * scanned as the old reader did, then rebuilt as modifier tokens plus a key token and normalized,
 * or replaced by the default when that fails. LoadStoredBindings applies this to the toggle and
 * normalizes the other two bindings. It also reports which values fell back or need rewriting.
 */
#include "hotkey/stored.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "base/utf8.h"
#include "hotkey/actions.h"
#include "hotkey/binding.h"
#include "hotkey/keys.h"

namespace kv::hotkey {
namespace {

constexpr std::string_view kReplacementPastePrevious = "Control+Shift+B";
constexpr std::array<std::string_view, 2> kBrokenPastePrevious{"Command+Alt+V", "Alt+Command+V"};

// Legacy mask bits, in the order their tokens are written.
constexpr std::array<std::pair<int64_t, std::string_view>, 4> kLegacyModifiers{{
    {8, "Control"},
    {4, "Alt"},
    {2, "Shift"},
    {1, "Command"},
}};

// One "%d" conversion as the legacy reader did it: blanks (not line breaks)
// skipped, an optional sign, decimal digits that fit in 64 bits. Advances
// `rest` past the number.
std::optional<int64_t> scanInt(std::string_view& rest) {
  size_t i = 0;
  // Only blanks are skipped; a line break stops the skip, and from_chars then fails on it.
  while (i < rest.size() && rest[i] != '\n' && rest[i] != '\r') {
    size_t len = 0;
    if (!utf8::IsSpace(utf8::Decode(rest, i, len))) break;
    i += len;
  }
  bool negative = false;
  // from_chars on an unsigned type takes no sign of its own, so "+-5" or "- 5" fails.
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
  uint64_t magnitude = 0;
  const char* digits = rest.data() + i;
  const auto [end, ec] = std::from_chars(digits, rest.data() + rest.size(), magnitude);
  if (ec != std::errc{}) return std::nullopt;  // no digits, or out of range
  // A negative number may reach one past INT64_MAX: "-9223372036854775808" fits, while the same
  // digits without the sign do not.
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  // 0 - magnitude wraps in unsigned arithmetic, so the most negative value converts without a
  // signed overflow.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// The two numbers of a legacy value, as the legacy reader took them.
std::optional<std::pair<int64_t, int64_t>> scanLegacy(std::string_view text) {
  std::string_view rest = utf8::TrimSpace(text);
  const auto mask = scanInt(rest);
  // The comma must follow the first number directly: "10,9" gives mask 10 and code 9, while "10
  // ,9" fails. Text after the code is not checked.
  if (!mask || !rest.starts_with(',')) return std::nullopt;
  rest.remove_prefix(1);
  const auto code = scanInt(rest);
  if (!code) return std::nullopt;
  return std::pair{*mask, *code};
}

}  // namespace

bool IsLegacyBindingForm(std::string_view text) { return scanLegacy(text).has_value(); }

std::optional<std::string> MigrateLegacyBinding(std::string_view text) {
  const auto legacy = scanLegacy(text);
  if (!legacy) return std::nullopt;
  const auto [mask, code] = *legacy;
  // A code outside int range cannot be a key code and is not migrated.
  if (!std::in_range<int>(code)) return std::nullopt;

  const auto key = macVKToLetter(static_cast<int>(code));
  if (!key) return std::nullopt;
  std::string binding;
  for (const auto& [bit, name] : kLegacyModifiers) {
    // Example: mask 10 has bits 8 and 2, giving "Control+Shift+", and code 9 adds "V". Mask bits
    // above 8 are ignored.
    if ((mask & bit) == 0) continue;
    binding += name;
    binding += '+';
  }
  // A mask with none of the four bits would give a bare key, so the value is not migrated.
  if (binding.empty()) return std::nullopt;
  binding += *key;
  return NormalizeBinding(binding);
}

std::string parseStoredBinding(std::string_view stored, std::string_view fallback) {
  const std::string_view trimmed = utf8::TrimSpace(stored);
  // A blank stored value takes the fallback.
  if (trimmed.empty()) return std::string(fallback);
  if (auto migrated = MigrateLegacyBinding(trimmed)) return std::move(*migrated);
  // Kept, it would leave the panel without any shortcut.
  if (IsLegacyBindingForm(trimmed)) return std::string(fallback);
  return NormalizeBinding(stored);
}

std::string MigrateBrokenPastePreviousDefault(std::string_view text) {
  const std::string normalized = NormalizeBinding(text);
  for (const std::string_view broken : kBrokenPastePrevious) {
    // Either spelling of the old default becomes Control+Shift+B; any other value comes back as
    // given.
    if (normalized == broken) return std::string(kReplacementPastePrevious);
  }
  return std::string(text);
}

LoadedBindings LoadStoredBindings(const StoredBindingValues& stored) {
  const auto& toggle = kShortcutActions[kTogglePanel];
  const auto& plain = kShortcutActions[kPlainPaste];
  const auto& previous = kShortcutActions[kPastePrevious];

  LoadedBindings loaded;
  const std::string storedToggle = stored.toggle.value_or("");
  loaded.toggle = parseStoredBinding(storedToggle, toggle.defaultBinding);
  // True only for a legacy-form value that could not be migrated. This is the case
  // parseStoredBinding replaces with the default; an empty value is not counted.
  loaded.toggleFellBack = IsLegacyBindingForm(storedToggle) && !MigrateLegacyBinding(storedToggle);
  loaded.plainPaste = stored.plainPaste ? NormalizeBinding(*stored.plainPaste)
                                        : std::string(plain.defaultBinding);
  if (stored.pastePrevious) {
    const std::string normalized = NormalizeBinding(*stored.pastePrevious);
    // After the migration is recorded, a stored value is kept as normalized, even if it equals a
    // broken default.
    loaded.pastePrevious = stored.pastePreviousMigrated ? normalized : MigrateBrokenPastePreviousDefault(normalized);
    // Set when the migration changed the value, so the caller can write the replacement back.
    loaded.rewritePastePrevious = loaded.pastePrevious != normalized;
  } else {
    loaded.pastePrevious = std::string(previous.defaultBinding);
  }
  // Asks for the migration to be recorded whenever it was not recorded yet, including when no
  // value was stored.
  loaded.recordPastePreviousMigrated = !stored.pastePreviousMigrated;
  return loaded;
}

}  // namespace kv::hotkey
