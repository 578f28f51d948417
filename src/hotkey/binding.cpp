/*
 * Turns shortcut texts into one canonical spelling, parses them into modifier flags and a virtual
 * key, and checks them for a settings save. Every entry point starts with NormalizeBinding, which
 * maps double-tap and modifier aliases, trims blanks and fixes the case of short keys.
 * ParseBinding and ValidateBinding work on its output, and ValidateBinding adds localised messages
 * and the reserved paste chord. NormalizeAndValidateBindings runs the per-action checks before
 * checkHotkeyConflicts compares chords by their parsed flags and key.
 */
#include "hotkey/binding.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "hotkey/actions.h"
#include "hotkey/case_map.h"
#include "hotkey/keys.h"
#include "i18n/texts.h"

namespace kv::hotkey {
namespace {

constexpr std::string_view kDoubleAlt = "DoubleAlt";
constexpr std::string_view kDoubleControl = "DoubleControl";

// Lower-case spellings matched through LowersTo; the canonical texts match their own entries
// "doublealt" and "doublecontrol".
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kDoubleTapAliases{{
    {"doublealt", kDoubleAlt},
    {"double-alt", kDoubleAlt},
    {"doubleoption", kDoubleAlt},
    {"double-option", kDoubleAlt},
    {"doublectrl", kDoubleControl},
    {"double-ctrl", kDoubleControl},
    {"doublecontrol", kDoubleControl},
    {"double-control", kDoubleControl},
}};

// Keyed by the lower-cased token.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kModifierAliases{{
    {"alt", "Alt"},
    {"option", "Alt"},
    {"ctrl", "Control"},
    {"control", "Control"},
    {"shift", "Shift"},
    {"cmd", "Command"},
    {"command", "Command"},
    {"meta", "Command"},
    {"super", "Command"},
    {"win", "Super"},
    {"windows", "Super"},
}};

// What `text`, lower-cased, is an alias of.
template <size_t N>
std::optional<std::string_view> findAlias(
    const std::array<std::pair<std::string_view, std::string_view>, N>& table, std::string_view text) {
  // LowersTo ignores case, so "ALT", "Alt" and "alt" all find "Alt".
  for (const auto& [from, to] : table) {
    if (LowersTo(text, from)) return to;
  }
  return std::nullopt;
}

// Canonical double-tap text of an alias, or empty.
std::string_view normalizeDoubleTapAlias(std::string_view text) {
  return findAlias(kDoubleTapAliases, utf8::TrimSpace(text)).value_or("");
}

std::vector<std::string_view> splitPlus(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t plus = text.find('+', start);
    // Each '+' ends a piece, so "A++B" gives "A", "" and "B", and a trailing '+' gives a final
    // empty piece; NormalizeBinding drops the empty ones.
    pieces.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) return pieces;
    start = plus + 1;
  }
}

void appendUnicodeEscape(std::string& out, char32_t cp) {
  if (cp > 0xFFFF) {
    out += fmt::format("\\U{:08x}", static_cast<uint32_t>(cp));
  } else {
    out += fmt::format("\\u{:04x}", static_cast<uint32_t>(cp));
  }
}

// Code points shown escaped: controls, spaces other than ' ' and invisible
// format characters, so that an error names a token unambiguously.
bool isInvisible(char32_t cp) {
  // quote calls this only for code points of 0x80 and above, so the ASCII space is printed as is.
  return (cp >= 0x80 && cp <= 0x9F) || utf8::IsSpace(cp) || cp == 0xAD || cp == 0xFEFF ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064);
}

// Letter of the short escape of a control character, or 0.
char namedEscape(char32_t cp) {
  switch (cp) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\v': return 'v';
    default: return 0;
  }
}

// The token in double quotes with special characters escaped (the "%q" form).
std::string quote(std::string_view token) {
  std::string out = "\"";
  for (size_t i = 0; i < token.size();) {
    size_t len = 0;
    const char32_t cp = utf8::Decode(token, i, len);
    const auto byte = static_cast<unsigned char>(token[i]);
    // A one-byte replacement character stands for an invalid byte, shown by value (0xFF as \xff);
    // a real U+FFFD spans three bytes and is copied.
    if (cp == 0xFFFD && len == 1) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (const char named = namedEscape(cp); named != 0) {
      out += '\\';
      out += named;
    } else if (cp < 0x20 || cp == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (cp >= 0x80 && isInvisible(cp)) {
      appendUnicodeEscape(out, cp);
    } else {
      out.append(token.substr(i, len));
    }
    i += len;
  }
  out += '"';
  return out;
}

// What the system registers for a binding: two spellings of one chord
// ("Shift+Control+V", "Control+Shift+V"; "Win+C", "Super+C") give the same
// key. A text that does not parse is compared as it is.
std::string chordKey(std::string_view text) {
  const Result<ParsedBinding> parsed = ParseBinding(text);
  // Unparsed texts are keyed as given, so two of them clash only when their texts are equal.
  if (!parsed) return std::string(text);
  uint32_t mods = 0;
  for (const uint32_t flag : parsed->modifiers) mods |= flag;
  // ORing the flags makes modifier order and repeats irrelevant; the leading control byte keeps a
  // parsed key from equalling an unparsed text such as "3:86".
  return fmt::format("\x01{}:{}", mods, parsed->vk);
}

// An error whose message carries `cause` and keeps its kind.
Error withCause(std::string message, const Error& cause) { return Error{std::move(message), cause.kind}; }

}  // namespace

std::string_view DoubleTapKindText(DoubleTapKind kind) {
  switch (kind) {
    case DoubleTapKind::DoubleAlt:
      return kDoubleAlt;
    case DoubleTapKind::DoubleControl:
      return kDoubleControl;
    default:
      return "";
  }
}

std::string NormalizeBinding(std::string_view text) {
  const std::string_view trimmed = utf8::TrimSpace(text);
  // A double-tap alias replaces the whole text, so " double-ctrl " gives "DoubleControl".
  if (const std::string_view alias = normalizeDoubleTapAlias(trimmed); !alias.empty()) {
    return std::string(alias);
  }
  std::string out;
  for (std::string_view piece : splitPlus(trimmed)) {
    piece = utf8::TrimSpace(piece);
    // Blank pieces from extra '+' signs are dropped, so "Alt++C" gives "Alt+C".
    if (piece.empty()) continue;
    if (!out.empty()) out += '+';
    if (const auto mod = findAlias(kModifierAliases, piece)) {
      out += *mod;
      continue;
    }
    // Single letters and short F-keys are upper-cased; longer names stay as
    // typed (key lookup ignores case anyway).
    if (piece.size() <= 3) {
      // Example: "f12" becomes "F12" and "x" becomes "X", but "esc" stays "esc" because "ESC" does
      // not start with F.
      if (std::string upper = UpperCase(piece); piece.size() == 1 || upper.starts_with('F')) {
        out += upper;
        continue;
      }
    }
    out += piece;
  }
  return out;
}

Result<ParsedBinding> ParseBinding(std::string_view text) {
  const std::string normalized = NormalizeBinding(text);
  // Normalised text holds no empty tokens, so a non-empty result always has a last token to use as
  // the key.
  if (normalized.empty()) return Fail("empty binding");
  const std::vector<std::string_view> tokens = splitPlus(normalized);
  const std::string_view keyToken = tokens.back();
  // The last token is the key and every earlier one must be a modifier: "Control+Shift+V" yields
  // two flags and the key for V.
  const auto vk = lookupKey(keyToken);
  if (!vk) return Fail("unsupported key " + quote(keyToken));

  ParsedBinding parsed{.modifiers = {}, .vk = *vk};
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const auto flag = lookupMod(tokens[i]);
    if (!flag) return Fail("unsupported modifier " + quote(tokens[i]));
    parsed.modifiers.push_back(*flag);
  }
  // A lone key passes only when isFunctionKey accepts it; "V" alone fails with "modifier
  // required".
  if (parsed.modifiers.empty() && !isFunctionKey(keyToken)) return Fail("modifier required");
  return parsed;
}

std::optional<DoubleTapKind> ParseDoubleTapBinding(std::string_view text) {
  const std::string normalized = NormalizeBinding(text);
  if (normalized == kDoubleAlt) return DoubleTapKind::DoubleAlt;
  if (normalized == kDoubleControl) return DoubleTapKind::DoubleControl;
  return std::nullopt;
}

Result<void> ValidateBinding(std::string_view text, std::string_view label, std::string_view language) {
  const std::string normalized = NormalizeBinding(text);
  if (normalized.empty()) return Fail(i18n::Format(i18n::Msg::BindingRequired, language, label));
  // Double taps are accepted here without chord parsing; ValidateOptionalBinding refuses them
  // before calling this.
  if (ParseDoubleTapBinding(normalized)) return {};

  const std::vector<std::string_view> tokens = splitPlus(normalized);
  const std::string_view keyToken = tokens.back();
  // Checked before parsing so that a missing modifier gets its own localised message rather than
  // the generic unrecognised one.
  if (tokens.size() < 2 && !isFunctionKey(keyToken)) {
    return Fail(i18n::Format(i18n::Msg::BindingNeedsModifier, language, label));
  }

  // Control+V (and its legacy Command+V spelling) alone belongs to the paste
  // queue; any further modifier makes it a different chord.
  if (utf8::EqualFoldASCII(keyToken, "V")) {
    bool command = false, control = false, other = false;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
      if (tokens[i] == "Command") {
        command = true;
      } else if (tokens[i] == "Control") {
        control = true;
      } else {
        other = true;
      }
    }
    // Reserved when exactly one of Command and Control is present, repeats included, and nothing
    // else: "Control+V" and "Control+Control+V" are refused, "Control+Command+V" and
    // "Control+Shift+V" are not.
    if (command != control && !other) return Fail(i18n::Format(i18n::Msg::BindingReserved, language, label));
  }

  // The parse error's message goes into the localised text, and withCause keeps the error's kind.
  if (auto parsed = ParseBinding(normalized); !parsed) {
    return Fail(withCause(i18n::Format(i18n::Msg::BindingUnrecognised, language, label, parsed.error().message),
                          parsed.error()));
  }
  return {};
}

Result<void> ValidateOptionalBinding(std::string_view text, std::string_view label, std::string_view language) {
  // An all-blank text means the action is off and is valid.
  if (utf8::TrimSpace(text).empty()) return {};
  if (ParseDoubleTapBinding(NormalizeBinding(text))) {
    return Fail(i18n::Format(i18n::Msg::BindingNoDoubleTap, language, label));
  }
  return ValidateBinding(text, label, language);
}

Result<void> checkHotkeyConflicts(const std::array<std::string_view, 3>& bindings, std::string_view language) {
  std::vector<std::pair<std::string, std::string_view>> seen;  // chord key -> first label
  for (size_t i = 0; i < bindings.size(); ++i) {
    const std::string_view text = utf8::TrimSpace(bindings[i]);
    if (text.empty() || ParseDoubleTapBinding(text)) continue;
    // The label comes from the action at the same index, so the bindings must be in action order.
    const std::string_view label = i18n::Text(kShortcutActions[i].label, language);
    std::string key = chordKey(text);
    // The first binding to claim a chord keeps it; the error names the later action, the earlier
    // one and the later text.
    const auto earlier = std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == key; });
    if (earlier != seen.end()) {
      return Fail(i18n::Format(i18n::Msg::BindingConflict, language, label, earlier->second, text));
    }
    seen.emplace_back(std::move(key), label);
  }
  return {};
}

Result<std::array<std::string, 3>> NormalizeAndValidateBindings(
    const std::array<std::string_view, 3>& bindings, std::string_view language) {
  std::array<std::string, 3> normalized;
  for (size_t i = 0; i < bindings.size(); ++i) {
    // Each text is normalised before validation, so the checked text is the one returned for
    // storing.
    normalized[i] = NormalizeBinding(bindings[i]);
    const ShortcutAction& action = kShortcutActions[i];
    const std::string_view label = i18n::Text(action.label, language);
    auto valid = action.optional ? ValidateOptionalBinding(normalized[i], label, language)
                                 : ValidateBinding(normalized[i], label, language);
    // Stops at the first invalid binding in action order; conflicts are checked only when all
    // three pass.
    if (!valid) return Fail(valid.error());
  }
  // The views point into normalized, which outlives the call.
  if (auto free = checkHotkeyConflicts({normalized[0], normalized[1], normalized[2]}, language); !free) {
    return Fail(free.error());
  }
  return normalized;
}

}  // namespace kv::hotkey
