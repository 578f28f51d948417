#pragma once
// The text grammar of shortcut bindings: "Alt+C", "Control+Shift+V",
// "DoubleAlt". Everything here is a pure function of its arguments and may be
// called from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "i18n/texts.h"

namespace kv::hotkey {

// A modifier pressed and released twice; only the panel toggle may use one.
enum class DoubleTapKind : int { None = 0, DoubleAlt = 1, DoubleControl = 2 };

// "DoubleAlt", "DoubleControl", or empty for any other value.
std::string_view DoubleTapKindText(DoubleTapKind kind);

struct ParsedBinding {
  std::vector<uint32_t> modifiers;  // flags in token order; repeats are harmless once ORed
  uint16_t vk = 0;
};

// Canonical form: modifier aliases replaced, single-byte and short F-keys
// upper-cased, blanks and empty tokens dropped; order and repeats are kept.
// Empty for an empty or all-blank input.
std::string NormalizeBinding(std::string_view text);

// Normalises, then parses a chord. Errors: "empty binding",
// "unsupported key %q", "unsupported modifier %q", "modifier required".
Result<ParsedBinding> ParseBinding(std::string_view text);

// Exactly "DoubleAlt" or "DoubleControl" after normalisation.
std::optional<DoubleTapKind> ParseDoubleTapBinding(std::string_view text);

// For the panel toggle: must be set. `label` is the action's label; the
// messages are in the interface language `language`.
Result<void> ValidateBinding(std::string_view text, std::string_view label,
                             std::string_view language = i18n::kLangChinese);

// For the optional actions: empty means off; double taps are refused.
Result<void> ValidateOptionalBinding(std::string_view text, std::string_view label,
                                     std::string_view language = i18n::kLangChinese);

// The three bindings in action order; two that make the same chord, however
// spelled, conflict (texts that do not parse: when equal after trimming).
// Double taps and empty bindings never conflict.
Result<void> checkHotkeyConflicts(const std::array<std::string_view, 3>& bindings,
                                  std::string_view language = i18n::kLangChinese);

// What a settings save does with the three bindings, in action order:
// normalise, validate each as required or optional, then check conflicts.
// Returns the normalised texts, which are the ones to store and register.
Result<std::array<std::string, 3>> NormalizeAndValidateBindings(
    const std::array<std::string_view, 3>& bindings, std::string_view language = i18n::kLangChinese);

}  // namespace kv::hotkey
