/*
 * Tests the text handling of shortcut bindings. NormalizeBinding rewrites typed chords into
 * canonical spelling, ParseBinding turns text into modifier flags and a key code,
 * ParseDoubleTapBinding recognises double-tapped modifiers, and the validation and conflict
 * functions produce localised messages. NormalizeAndValidateBindings runs all of these over three
 * texts in action order: toggle panel, plain paste, paste previous. It returns either the
 * normalised texts or the first failure.
 */
#include "hotkey/binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hotkey/actions.h"
#include "hotkey/keys.h"

namespace kv::hotkey {
namespace {

// Labels are taken in Chinese so that the Validate* messages match the literal expectations below.
const std::string kToggle{i18n::Text(kShortcutActions[kTogglePanel].label, i18n::kLangChinese)};
const std::string kPlain{i18n::Text(kShortcutActions[kPlainPaste].label, i18n::kLangChinese)};
const std::string kPrevious{i18n::Text(kShortcutActions[kPastePrevious].label, i18n::kLangChinese)};

// "" for success, otherwise the error's message.
std::string MessageOf(const Result<void>& r) { return r ? "" : r.error().message; }

struct NormalizeCase {
  std::string input;
  std::string expected;
};

// Aliases become canonical modifier names, single letters and short F-pieces are upper-cased,
// longer key names keep their spelling, and empty pieces between pluses are dropped. Order and
// duplicates are kept. Only a whole text like "double-ctrl" becomes a double-tap name, so "Double
// Alt" and "double+alt" are not rewritten into one.
TEST(NormalizeBinding, CanonicalisesTokensAndKeepsTheirOrder) {
  const std::vector<NormalizeCase> cases = {
      {"ctrl + shift + v", "Control+Shift+V"},
      {"alt+c", "Alt+C"},
      {"Ctrl++V", "Control+V"},
      {"+Alt+C+", "Alt+C"},
      {"", ""},
      {" \t ", ""},
      {"+ +", ""},
      {"Option+cmd+f5", "Alt+Command+F5"},
      {"CONTROL+f12", "Control+F12"},
      {"meta+windows+x", "Command+Super+X"},
      {"Win+C", "Super+C"},
      {"Super+C", "Command+C"},
      // Longer key names stay exactly as typed; lookup ignores their case.
      {"Control+space", "Control+space"},
      {"alt+Enter", "Alt+Enter"},
      {"alt+arrowUp", "Alt+arrowUp"},
      // Short pieces starting with F are taken for function keys.
      {"alt+fn", "Alt+FN"},
      {"alt+fun", "Alt+FUN"},
      {"alt+feed", "Alt+feed"},
      {"shift+ctrl+shift+a", "Shift+Control+Shift+A"},
      {"c+alt", "C+Alt"},
      {" double-ctrl ", "DoubleControl"},
      {"DOUBLEOPTION", "DoubleAlt"},
      {"doublealt", "DoubleAlt"},
      {"DoubleControl", "DoubleControl"},
      {"Double Alt", "Double Alt"},
      {"double+alt", "double+Alt"},
      // Unicode blanks are trimmed; a full-width plus is not a separator.
      {"\u3000Alt+C\u00a0", "Alt+C"},
      {"Alt\u00a0+\u2003C", "Alt+C"},
      {"Alt\uff0bC", "Alt\uff0bC"},
      // Case folding is Unicode's: U+0130 lowers to i.
      {"w\u0130n+c", "Super+C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeBinding(c.input), c.expected) << "input: '" << c.input << "'";
  }
}

// Win maps to Super and Super maps to Command, so Win+C needs two passes to reach a fixed point.
// All three spellings still parse to the same kModWin flag and key code.
TEST(NormalizeBinding, WinReachesCommandOnSecondPassAndParsesTheSameEachTime) {
  const std::string once = NormalizeBinding("Win+C");
  const std::string twice = NormalizeBinding(once);
  EXPECT_EQ(once, "Super+C");
  EXPECT_EQ(twice, "Command+C");
  EXPECT_EQ(NormalizeBinding(twice), twice);

  const auto a = ParseBinding("Win+C");
  const auto b = ParseBinding(once);
  const auto c = ParseBinding(twice);
  ASSERT_TRUE(a && b && c);
  for (const auto* p : {&*a, &*b, &*c}) {
    EXPECT_EQ(p->modifiers, std::vector<uint32_t>{kModWin});
    EXPECT_EQ(p->vk, 0x43);
  }
}

struct ParseCase {
  std::string input;
  std::vector<uint32_t> modifiers;
  uint16_t vk;
};

// Every modifier token adds its flag in order, duplicates included, and the last token is the key.
// A lone F-key parses with no modifiers.
TEST(ParseBinding, ChordsGiveFlagsInTokenOrderAndKeyCode) {
  const std::vector<ParseCase> cases = {
      {"Alt+C", {kModAlt}, 0x43},
      {"Option+cmd+f5", {kModAlt, kModWin}, 0x74},
      {"Control+space", {kModControl}, 0x20},
      {"Shift+A", {kModShift}, 0x41},
      {"F5", {}, 0x74},
      {"f1", {}, 0x70},
      {"F12", {}, 0x7B},
      {"Control+Shift+V", {kModControl, kModShift}, 0x56},
      {"Shift+Control+Alt+Super+Z", {kModShift, kModControl, kModAlt, kModWin}, 0x5A},
      {"Control+Control+V", {kModControl, kModControl}, 0x56},
      {"Command+0", {kModWin}, 0x30},
      {"Alt+9", {kModAlt}, 0x39},
      {"ctrl+esc", {kModControl}, 0x1B},
      {"Alt+Escape", {kModAlt}, 0x1B},
      {"Alt+tab", {kModAlt}, 0x09},
      {"Alt+Return", {kModAlt}, 0x0D},
      {"Alt+enter", {kModAlt}, 0x0D},
      {"Alt+Delete", {kModAlt}, 0x2E},
      {"Alt+ArrowUp", {kModAlt}, 0x26},
      {"Alt+down", {kModAlt}, 0x28},
      {"Alt+LEFT", {kModAlt}, 0x25},
      {"Alt+arrowright", {kModAlt}, 0x27},
      // U+017F (long s) upper-cases to S.
      {"Alt+\u017Fpace", {kModAlt}, 0x20},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseBinding(c.input);
    ASSERT_TRUE(parsed) << c.input << ": " << parsed.error().message;
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.input;
    EXPECT_EQ(parsed->vk, c.vk) << c.input;
  }
}

struct ParseErrorCase {
  std::string input;
  std::string message;
};

// The last token is looked up as a key before the earlier ones are looked up as modifiers. That is
// why "C+Alt" fails on "Alt" and "Alt+X+C" fails on "X". Blank input gives "empty binding", and a
// lone non-F key needs a modifier. In the quoted token, quote, backslash, tab, control bytes,
// invalid bytes and U+00A0 are escaped, while a printable letter such as U+00C4 is kept.
TEST(ParseBinding, FailuresNameTheOffendingToken) {
  const std::vector<ParseErrorCase> cases = {
      {"", "empty binding"},
      {" + ", "empty binding"},
      {"F13", "unsupported key \"F13\""},
      {"Alt+F0", "unsupported key \"F0\""},
      {"Alt+F01", "unsupported key \"F01\""},
      {"Alt+CC", "unsupported key \"CC\""},
      {"Alt+PageUp", "unsupported key \"PageUp\""},
      {"C+Alt", "unsupported key \"Alt\""},
      {"0,8", "unsupported key \"0,8\""},
      {"DoubleAlt", "unsupported key \"DoubleAlt\""},
      {"Hyper+C", "unsupported modifier \"Hyper\""},
      {"Alt+X+C", "unsupported modifier \"X\""},
      {"A", "modifier required"},
      {"space", "modifier required"},
      {"Esc", "modifier required"},
      // The token is quoted with its special characters escaped.
      {"Alt+a\"b", "unsupported key \"a\\\"b\""},
      {"Alt+a\\b", "unsupported key \"a\\\\b\""},
      {"Alt+a\tb", "unsupported key \"a\\tb\""},
      {"Alt+a\x01" "b", "unsupported key \"a\\x01b\""},
      {"Alt+a\u00a0b", "unsupported key \"a\\u00a0b\""},
      {"Alt+\xff\xfe", "unsupported key \"\\xff\\xfe\""},
      {"Alt+\u00c4", "unsupported key \"\u00c4\""},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseBinding(c.input);
    ASSERT_FALSE(parsed) << c.input;
    EXPECT_EQ(parsed.error().message, c.message) << c.input;
  }
}

// The input is normalised first, and then only the exact texts DoubleAlt and DoubleControl are
// accepted. "double ctrl" keeps its space and fails.
TEST(DoubleTap, RecognisesOnlyTheTwoCanonicalFormsAfterNormalising) {
  const std::vector<std::pair<std::string, std::optional<DoubleTapKind>>> cases = {
      {"DoubleAlt", DoubleTapKind::DoubleAlt},
      {" double-option ", DoubleTapKind::DoubleAlt},
      {"Double-Alt", DoubleTapKind::DoubleAlt},
      {"DoubleControl", DoubleTapKind::DoubleControl},
      {"DOUBLECTRL", DoubleTapKind::DoubleControl},
      {"double-control", DoubleTapKind::DoubleControl},
      {"DoubleShift", std::nullopt},
      {"Double", std::nullopt},
      {"double ctrl", std::nullopt},
      {"Alt", std::nullopt},
      {"Alt+C", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [input, kind] : cases) {
    EXPECT_EQ(ParseDoubleTapBinding(input), kind) << input;
  }
}

TEST(DoubleTap, KindTextIsEmptyOutsideTheTwoKinds) {
  EXPECT_EQ(DoubleTapKindText(DoubleTapKind::DoubleAlt), "DoubleAlt");
  EXPECT_EQ(DoubleTapKindText(DoubleTapKind::DoubleControl), "DoubleControl");
  EXPECT_EQ(DoubleTapKindText(DoubleTapKind::None), "");
  // An enum value outside the named ones yields empty text rather than a name.
  EXPECT_EQ(DoubleTapKindText(static_cast<DoubleTapKind>(7)), "");
  EXPECT_EQ(ParseDoubleTapBinding(DoubleTapKindText(DoubleTapKind::DoubleAlt)), DoubleTapKind::DoubleAlt);
}

struct ValidateCase {
  std::string input;
  std::string message;  // empty: valid
};

const std::string kNeedsModifier =
    "「打开/关闭面板」需包含修饰键（Alt / Control / Command / Shift），或使用双击 Alt / Ctrl";
const std::string kReservedToggle = "Command/Control+V 已用于队列粘贴，「打开/关闭面板」请换一个组合";

// Blank texts and texts made only of pluses ask for a shortcut. A lone token that is not an F-key,
// such as "F0" or "Alt", asks for a modifier, while "F13" reaches the parser and is reported as
// unrecognised. Control+V or Command+V with no other modifier is reserved, duplicates included,
// and any extra modifier frees it. "Hyper+V" shows that a parse failure is reported before the
// reserved check.
TEST(ValidateBinding, RequiredBindingRules) {
  const std::vector<ValidateCase> cases = {
      {"Alt+C", ""},
      {"F5", ""},
      {"Shift+A", ""},
      {"double-ctrl", ""},
      {"DoubleAlt", ""},
      {"", "请为「打开/关闭面板」设置快捷键"},
      {"  ", "请为「打开/关闭面板」设置快捷键"},
      {"++", "请为「打开/关闭面板」设置快捷键"},
      {"A", kNeedsModifier},
      {"F0", kNeedsModifier},
      {"Alt", kNeedsModifier},
      {"Control+V", kReservedToggle},
      {"ctrl+v", kReservedToggle},
      {"Command+V", kReservedToggle},
      {"Super+V", kReservedToggle},
      {"Control+Control+V", kReservedToggle},
      {"Control+Shift+V", ""},
      {"Control+Alt+V", ""},
      {"Control+Command+V", ""},
      {"Alt+V", ""},
      {"F13", "「打开/关闭面板」快捷键无法识别：unsupported key \"F13\""},
      {"Hyper+C", "「打开/关闭面板」快捷键无法识别：unsupported modifier \"Hyper\""},
      {"Hyper+V", "「打开/关闭面板」快捷键无法识别：unsupported modifier \"Hyper\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf(ValidateBinding(c.input, kToggle)), c.message) << "input: '" << c.input << "'";
  }
}

// The settings service validates texts it has already normalised once, so a
// typed Win+V is examined as Command+V.
TEST(ValidateBinding, WinVIsReservedAsSavedThroughSettings) {
  // One normalisation turns each spelling into Super+V, which is rejected as reserved.
  for (const std::string typed : {"Win+V", "windows+v", "Super+V", "meta+v"}) {
    EXPECT_EQ(MessageOf(ValidateBinding(NormalizeBinding(typed), kToggle)), kReservedToggle) << typed;
  }
}

// Blank means the shortcut is off. Double taps are refused for this action, and every other rule
// reads as for the required binding, with this action's label.
TEST(ValidateOptionalBinding, EmptyIsOffAndDoubleTapIsRefused) {
  const std::vector<ValidateCase> cases = {
      {"", ""},
      {" \t", ""},
      {"Control+Shift+V", ""},
      {"double-ctrl", "「纯文本粘贴」不支持双击修饰键，请使用修饰键+字母"},
      {"DoubleAlt", "「纯文本粘贴」不支持双击修饰键，请使用修饰键+字母"},
      {"ctrl+v", "Command/Control+V 已用于队列粘贴，「纯文本粘贴」请换一个组合"},
      {"A", "「纯文本粘贴」需包含修饰键（Alt / Control / Command / Shift），或使用双击 Alt / Ctrl"},
      {"Alt+F13", "「纯文本粘贴」快捷键无法识别：unsupported key \"F13\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf(ValidateOptionalBinding(c.input, kPlain)), c.message) << "input: '" << c.input << "'";
  }
}

struct ConflictCase {
  std::array<std::string_view, 3> bindings;
  std::string message;
};

// Each action is compared with the actions before it, and the first clash is reported, naming the
// later action first. Chords are compared after normalising and parsing, so spelling, modifier
// order and repeated modifiers do not matter. The quoted text is the later action's own text
// without its blanks, for example "Win+X" rather than "Command+X". Texts that do not parse are
// compared as strings.
TEST(CheckHotkeyConflicts, EqualChordsConflictNamingLaterActionFirst) {
  const std::vector<ConflictCase> cases = {
      {{"Alt+C", "Control+Shift+V", "Control+Shift+B"}, ""},
      {{"Alt+C", "Control+Shift+V", "Alt+C"}, "「粘贴上一项」与「打开/关闭面板」快捷键冲突（Alt+C）"},
      {{"Alt+C", "Alt+C", ""}, "「纯文本粘贴」与「打开/关闭面板」快捷键冲突（Alt+C）"},
      {{"Alt+C", "Alt+X", "Alt+X"}, "「粘贴上一项」与「纯文本粘贴」快捷键冲突（Alt+X）"},
      // The first clash stops the check.
      {{"Alt+C", "Alt+C", "Alt+C"}, "「纯文本粘贴」与「打开/关闭面板」快捷键冲突（Alt+C）"},
      {{" Alt+C", "Alt+C ", ""}, "「纯文本粘贴」与「打开/关闭面板」快捷键冲突（Alt+C）"},
      // Off shortcuts and double taps take part in no conflict.
      {{"Alt+C", "", ""}, ""},
      {{"Alt+C", " ", "  "}, ""},
      {{"DoubleAlt", "DoubleAlt", "DoubleAlt"}, ""},
      {{"double-ctrl", "", "DoubleControl"}, ""},
      // One chord spelled differently is still one chord.
      {{"Shift+Control+V", "Control+Shift+V", ""}, "「纯文本粘贴」与「打开/关闭面板」快捷键冲突（Control+Shift+V）"},
      {{"alt+c", "Alt+C", ""}, "「纯文本粘贴」与「打开/关闭面板」快捷键冲突（Alt+C）"},
      {{"Alt+C", "Win+C", "Super+C"}, "「粘贴上一项」与「纯文本粘贴」快捷键冲突（Super+C）"},
      {{"Command+X", "", "Win+X"}, "「粘贴上一项」与「打开/关闭面板」快捷键冲突（Win+X）"},
      {{"Alt+Shift+Q", "Shift+Alt+Alt+Q", ""}, "「纯文本粘贴」与「打开/关闭面板」快捷键冲突（Shift+Alt+Alt+Q）"},
      // Different chords, and texts that do not parse, compared as they are.
      {{"Alt+C", "Alt+Shift+C", "Control+C"}, ""},
      {{"Alt+Foo", "Alt+foo", ""}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf(checkHotkeyConflicts(c.bindings)), c.message)
        << c.bindings[0] << " | " << c.bindings[1] << " | " << c.bindings[2];
  }
}

TEST(NormalizeAndValidateBindings, ReturnsNormalisedTexts) {
  // A single normalisation pass is applied, so "Win+B" is returned as "Super+B", not "Command+B".
  const auto result = NormalizeAndValidateBindings({" alt + c ", "ctrl+shift+v", ""});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (std::array<std::string, 3>{"Alt+C", "Control+Shift+V", ""}));

  const auto doubleTap = NormalizeAndValidateBindings({"double-alt", "", "Win+B"});
  ASSERT_TRUE(doubleTap) << doubleTap.error().message;
  EXPECT_EQ(*doubleTap, (std::array<std::string, 3>{"DoubleAlt", "", "Super+B"}));
}

struct SaveCase {
  std::array<std::string_view, 3> bindings;
  std::string_view language;
  std::string message;
};

// The messages are in the interface language, the actions' labels included.
TEST(NormalizeAndValidateBindings, FirstFailureInActionOrderWinsInTheLanguage) {
  // Each action is validated in order before any conflict check, so in the "alt+c", "A", "Alt+C"
  // case the plain paste's missing modifier is reported instead of the clash. Both "en" and
  // "en-US" give English text.
  const std::vector<SaveCase> cases = {
      {{"", "DoubleAlt", "Control+V"}, "zh-CN", "请为「打开/关闭面板」设置快捷键"},
      {{"Alt+C", "DoubleAlt", "Control+V"}, "zh-CN", "「纯文本粘贴」不支持双击修饰键，请使用修饰键+字母"},
      {{"Alt+C", "", "Win+V"}, "zh-CN", "Command/Control+V 已用于队列粘贴，「粘贴上一项」请换一个组合"},
      // Conflicts are found between normalised texts, after validation.
      {{"alt+c", "", "ALT + c"}, "zh-CN", "「粘贴上一项」与「打开/关闭面板」快捷键冲突（Alt+C）"},
      {{"alt+c", "A", "Alt+C"}, "zh-CN",
       "「纯文本粘贴」需包含修饰键（Alt / Control / Command / Shift），或使用双击 Alt / Ctrl"},
      {{"", "", ""}, "en-US", "Set a shortcut for “Open/close panel”"},
      {{"A", "", ""}, "en-US",
       "“Open/close panel” needs a modifier (Alt / Control / Command / Shift) or a double-tapped Alt / Ctrl"},
      {{"Alt+C", "DoubleAlt", ""}, "en",
       "“Paste as plain text” cannot use a double-tapped modifier; use a modifier and a letter"},
      {{"Alt+C", "", "Control+V"}, "en-US",
       "Command/Control+V pastes the queue; choose another combination for “Paste previous item”"},
      {{"Alt+F13", "", ""}, "en-US", "The shortcut for “Open/close panel” is not recognised: unsupported key \"F13\""},
      {{"Alt+C", "", "alt+c"}, "en-US", "“Paste previous item” and “Open/close panel” have the same shortcut (Alt+C)"},
  };
  for (const auto& c : cases) {
    const auto result = NormalizeAndValidateBindings(c.bindings, c.language);
    ASSERT_FALSE(result) << c.bindings[0] << " | " << c.bindings[1] << " | " << c.bindings[2];
    EXPECT_EQ(result.error().message, c.message);
  }
}

}  // namespace
}  // namespace kv::hotkey
