/*
 * Tests the functions that turn stored binding texts into bindings. MigrateLegacyBinding reads the
 * old "mask,keycode" form, and parseStoredBinding falls back to a given default.
 * MigrateBrokenPastePreviousDefault replaces old spellings of the paste-previous default.
 * LoadStoredBindings combines these per action and reports what should be written back or
 * recorded. Expected texts use the spelling NormalizeBinding produces, with modifiers in the order
 * Control, Alt, Shift, Command.
 */
#include "hotkey/stored.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hotkey/binding.h"

namespace kv::hotkey {
namespace {

// The cases trace the mask bits as 1 Command, 2 Shift, 4 Alt and 8 Control, so 9 is
// Control+Command, 15 is all four, and -1, with every bit set, also gives all four. Key codes go
// through a table, for example 8 is C and 9 is V.
TEST(MigrateLegacyBinding, MaskAndMacKeyCodeBecomeABinding) {
  // Surrounding spaces, a plus sign, a space after the comma and anything after the second number
  // are tolerated, so "8,9xyz" and "8,9,10" both still give Control+V.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"9,8", "Control+Command+C"},
      {" 4,0 ", "Alt+A"},
      {"2,29", "Shift+0"},
      {"15,122", "Control+Alt+Shift+Command+F1"},
      {"8, 9", "Control+V"},
      {"+8,+9", "Control+V"},
      {"8,9xyz", "Control+V"},
      {"8,9,10", "Control+V"},
      {"24,111", "Control+F12"},  // bit 16 means nothing
      {"-1,8", "Control+Alt+Shift+Command+C"},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(MigrateLegacyBinding(stored), expected) << stored;
  }
}

// Rejected inputs: a mask with no known bit, an unknown, negative or over-32-bit key code, mask
// overflow, a missing number, a space before the comma, another separator, a leading letter, and
// text already in the new form.
TEST(MigrateLegacyBinding, OtherTextsAreNotMigrated) {
  for (const std::string stored : {
           "0,8",                      // no modifier
           "16,8",                     // only unknown bits
           "8,10",                     // key code outside the known 48
           "8,-1",
           "8,4294967305",             // would be 9 if truncated to 32 bits
           "99999999999999999999,8",   // overflow
           "8",
           "8,",
           ",9",
           "8 ,9",
           "8;9",
           "x8,9",
           "Alt+C",
           "",
       }) {
    // nullopt, rather than an empty string, is what signals that nothing migrated.
    EXPECT_EQ(MigrateLegacyBinding(stored), std::nullopt) << stored;
  }
}

// Empty or blank text and legacy values that fail to migrate both give the passed default; other
// text is normalised, so "double-alt" becomes DoubleAlt.
TEST(ParseStoredBinding, DefaultLegacyOrNormalised) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Alt+C"},
      {" \t", "Alt+C"},
      {"9,8", "Control+Command+C"},
      {" ctrl + shift + x ", "Control+Shift+X"},
      {"double-alt", "DoubleAlt"},
      // A legacy value that does not migrate would leave the panel without a
      // shortcut.
      {"0,8", "Alt+C"},
      {"8,10", "Alt+C"},
  };
  for (const auto& [stored, expected] : cases) {
    EXPECT_EQ(parseStoredBinding(stored, "Alt+C"), expected) << stored;
  }
}

// Four spellings of the old Command+Alt+V default all become Control+Shift+B.
TEST(MigrateBrokenPastePreviousDefault, ReplacesTheLegacyCommandSpellings) {
  for (const std::string broken : {
           "Command+Alt+V", "Alt+Command+V", "Option+Cmd+V", "Alt+Super+V",
       }) {
    EXPECT_EQ(MigrateBrokenPastePreviousDefault(broken), "Control+Shift+B") << broken;
  }
  // The loader passes a once-normalised text; Win reaches Command on the
  // second pass inside the function.
  EXPECT_EQ(MigrateBrokenPastePreviousDefault(NormalizeBinding("Alt+Win+V")), "Control+Shift+B");
}

// A user's own Control+Alt+V in any spelling is kept, and every text comes back exactly as passed,
// including spaces and case.
TEST(MigrateBrokenPastePreviousDefault, OtherTextsComeBackUnchanged) {
  for (const std::string text : {
           "Control+Shift+V", "Control+Alt+Shift+V", "Alt+V", "Control+Alt+B", " alt+x ", "", "DoubleAlt",
           // Valid chords a user may have chosen.
           "Control+Alt+V", "Alt+Control+V", "control+alt+v", "Alt+Ctrl+V",
       }) {
    EXPECT_EQ(MigrateBrokenPastePreviousDefault(text), text) << text;
  }
}

struct LoadCase {
  std::string name;
  // Optional texts in which nullopt means absent, which is not the same as a stored empty string.
  StoredBindingValues stored;
  LoadedBindings expected;
};

TEST(LoadStoredBindings, AbsentEmptyLegacyAndBrokenValues) {
  // Absent values take the defaults. A stored empty plain or previous binding stays empty (off),
  // while an empty toggle falls back to Alt+C. The legacy comma form is migrated only for the
  // toggle; elsewhere it is kept as is.
  const std::vector<LoadCase> cases = {
      {"all absent", {}, {"Alt+C", "Control+Shift+V", "Control+Shift+B", false}},
      {"stored empty: toggle falls back, others are off",
       {"", "", ""},
       {"Alt+C", "", "", false}},
      {"normalised on reading",
       {" ctrl + q ", "ctrl+shift+p", "control+shift+b"},
       {"Control+Q", "Control+Shift+P", "Control+Shift+B", false}},
      {"legacy toggle", {"9,8", std::nullopt, std::nullopt}, {"Control+Command+C", "Control+Shift+V", "Control+Shift+B", false}},
      {"legacy form only counts for the toggle",
       {std::nullopt, "9,8", "9,8"},
       {"Alt+C", "9,8", "9,8", false}},
      {"legacy paste-previous default is replaced and written back",
       {std::nullopt, std::nullopt, "Alt+Command+V"},
       {"Alt+C", "Control+Shift+V", "Control+Shift+B", true}},
      {"a valid Control+Alt+V stays",
       {std::nullopt, std::nullopt, "ctrl+alt+v"},
       {"Alt+C", "Control+Shift+V", "Control+Alt+V", false}},
      {"legacy toggle that does not migrate falls back",
       {"0,8", std::nullopt, std::nullopt},
       {"Alt+C", "Control+Shift+V", "Control+Shift+B", false, true}},
      {"broken default spelled with Win",
       {std::nullopt, std::nullopt, " alt + win + v "},
       {"Alt+C", "Control+Shift+V", "Control+Shift+B", true}},
      {"double tap on toggle", {"double-ctrl", std::nullopt, std::nullopt}, {"DoubleControl", "Control+Shift+V", "Control+Shift+B", false}},
  };
  for (const auto& c : cases) {
    // recordPastePreviousMigrated is not compared here; the next test covers it.
    const LoadedBindings got = LoadStoredBindings(c.stored);
    EXPECT_EQ(got.toggle, c.expected.toggle) << c.name;
    EXPECT_EQ(got.plainPaste, c.expected.plainPaste) << c.name;
    EXPECT_EQ(got.pastePrevious, c.expected.pastePrevious) << c.name;
    EXPECT_EQ(got.rewritePastePrevious, c.expected.rewritePastePrevious) << c.name;
    EXPECT_EQ(got.toggleFellBack, c.expected.toggleFellBack) << c.name;
  }
}

// Once the old default was looked for, Win+Alt+V in the settings page's own
// spellings (the recorder's, typed, normalised) is kept as stored.
TEST(LoadStoredBindings, AfterTheFirstReadTheStoredPastePreviousIsKept) {
  // With pastePreviousMigrated set, the old-default check is skipped, so these Win+Alt+V spellings
  // are only normalised and nothing is flagged for writing back.
  for (const std::string stored : {"Command+Alt+V", "Win+Alt+V", "Super+Alt+V", "Alt+Command+V"}) {
    StoredBindingValues values;
    values.pastePrevious = stored;
    values.pastePreviousMigrated = true;
    const LoadedBindings got = LoadStoredBindings(values);
    EXPECT_EQ(got.pastePrevious, NormalizeBinding(stored)) << stored;
    EXPECT_FALSE(got.rewritePastePrevious) << stored;
    EXPECT_FALSE(got.recordPastePreviousMigrated) << stored;
  }
  // Without the flag, a load asks for it to be recorded, so later loads keep the user's value.
  EXPECT_TRUE(LoadStoredBindings({}).recordPastePreviousMigrated) << "a first read is remembered";
}

TEST(LoadStoredBindings, SentinelCannotBeAStoredBinding) {
  // Pins the sentinel's bytes: six in all, a leading NUL, then the letters unset.
  EXPECT_EQ(kUnsetBindingSentinel.size(), 6u);
  EXPECT_EQ(kUnsetBindingSentinel.front(), '\0');
  EXPECT_EQ(kUnsetBindingSentinel.substr(1), "unset");
}

}  // namespace
}  // namespace kv::hotkey
