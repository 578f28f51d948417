/*
 * Tests the key tables and case mapping used by binding parsing. lookupKey maps key tokens to
 * codes regardless of case, lookupMod accepts only canonical modifier names, isFunctionKey checks
 * only a prefix, and macVKToLetter turns numeric codes of a legacy form into tokens. UpperCase,
 * LowerCase and LowersTo change case only for ASCII and the few code points that fold into ASCII.
 */
#include "hotkey/keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hotkey/case_map.h"

namespace kv::hotkey {
namespace {

TEST(LookupKey, LettersDigitsAndFunctionKeysInEitherCase) {
  for (char c = 'A'; c <= 'Z'; ++c) {
    EXPECT_EQ(lookupKey(std::string(1, c)), static_cast<uint16_t>(c)) << c;
    EXPECT_EQ(lookupKey(std::string(1, static_cast<char>(c - 'A' + 'a'))), static_cast<uint16_t>(c)) << c;
  }
  for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(lookupKey(std::string(1, c)), static_cast<uint16_t>(c)) << c;
  for (int f = 1; f <= 12; ++f) {
    // F1 to F12 take consecutive codes starting at 0x70, for example F5 gives 0x74.
    EXPECT_EQ(lookupKey("F" + std::to_string(f)), 0x70 + f - 1) << f;
    EXPECT_EQ(lookupKey("f" + std::to_string(f)), 0x70 + f - 1) << f;
  }
}

// A lone "F" is the letter. "F0", "F13", "F01" and a trailing blank are not keys, and names
// outside the table fail as well.
TEST(LookupKey, NamedKeysAndUnknownTokens) {
  const std::vector<std::pair<std::string, std::optional<uint16_t>>> cases = {
      {"Esc", 0x1B},       {"ESCAPE", 0x1B},    {"tab", 0x09},        {"Enter", 0x0D},
      {"return", 0x0D},    {"Space", 0x20},     {"delete", 0x2E},     {"Up", 0x26},
      {"ArrowUp", 0x26},   {"down", 0x28},      {"ARROWDOWN", 0x28},  {"Left", 0x25},
      {"arrowleft", 0x25}, {"Right", 0x27},     {"ArrowRight", 0x27},
      {"", std::nullopt},  {"F", 0x46},         {"F0", std::nullopt}, {"F13", std::nullopt},
      {"F01", std::nullopt}, {"F1 ", std::nullopt}, {"AB", std::nullopt}, {"Del", std::nullopt},
      {"Backspace", std::nullopt}, {"+", std::nullopt}, {"\u00c4", std::nullopt},
  };
  for (const auto& [token, vk] : cases) EXPECT_EQ(lookupKey(token), vk) << "'" << token << "'";
}

TEST(LookupMod, OnlyExactCanonicalNames) {
  EXPECT_EQ(lookupMod("Alt"), kModAlt);
  EXPECT_EQ(lookupMod("Control"), kModControl);
  EXPECT_EQ(lookupMod("Shift"), kModShift);
  EXPECT_EQ(lookupMod("Super"), kModWin);
  EXPECT_EQ(lookupMod("Command"), kModWin);
  // Aliases and other casings are not accepted here, so a binding has to be normalised before its
  // modifiers are looked up.
  for (const std::string alias : {"alt", "Ctrl", "CONTROL", "Win", "Option", "Meta", ""}) {
    EXPECT_EQ(lookupMod(alias), std::nullopt) << alias;
  }
}

TEST(IsFunctionKey, UpperFThenNonZeroDigit) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"F1", true}, {"F9", true}, {"F12", true}, {"F13", true}, {"F5X", true},
      {"F0", false}, {"F", false}, {"f5", false}, {"FA", false}, {"", false}, {"A1", false},
  };
  // Only "F" followed by 1 to 9 is checked, so "F13" and "F5X" pass here even though lookupKey
  // rejects "F13".
  for (const auto& [token, expected] : cases) EXPECT_EQ(isFunctionKey(token), expected) << token;
}

TEST(MacVKToLetter, KnownCodesOfTheLegacyForm) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "A"}, {1, "S"}, {2, "D"}, {3, "F"}, {6, "Z"}, {8, "C"}, {9, "V"}, {11, "B"},
      {12, "Q"}, {18, "1"}, {22, "6"}, {23, "5"}, {29, "0"}, {96, "F5"}, {109, "F10"},
      {111, "F12"}, {122, "F1"},
  };
  for (const auto& [code, token] : cases) EXPECT_EQ(macVKToLetter(code), token) << code;
}

// Every letter, digit and F-key has exactly one code, and nothing else maps.
TEST(MacVKToLetter, CoversLettersDigitsAndFunctionKeysOnce) {
  std::multiset<std::string> seen;
  // Scanning codes from -1 to 300 must yield exactly 48 tokens, 26 letters, 10 digits and 12
  // F-keys, each one once.
  for (int code = -1; code <= 300; ++code) {
    if (const auto token = macVKToLetter(code)) seen.emplace(*token);
  }
  std::multiset<std::string> expected;
  for (char c = 'A'; c <= 'Z'; ++c) expected.emplace(1, c);
  for (char c = '0'; c <= '9'; ++c) expected.emplace(1, c);
  for (int f = 1; f <= 12; ++f) expected.emplace("F" + std::to_string(f));
  EXPECT_EQ(seen, expected);
}

TEST(CaseMap, AsciiAndTheCodePointsThatMapIntoAscii) {
  EXPECT_EQ(UpperCase("ctrl+f5"), "CTRL+F5");
  EXPECT_EQ(LowerCase("CTRL+F5"), "ctrl+f5");
  // U+017F upper-cases to S and U+0131 to I. U+0130 lowers to i and U+212A to k.
  EXPECT_EQ(UpperCase("\u017f\u0131"), "SI");
  EXPECT_EQ(LowerCase("\u0130\u212a"), "ik");
  // Everything else, invalid bytes included, is kept byte for byte.
  EXPECT_EQ(UpperCase("\u00e9\xff"), "\u00e9\xff");
  EXPECT_EQ(LowerCase("\u00c9\xc3"), "\u00c9\xc3");
}

// LowersTo matches names without lowering a copy: it must agree with
// LowerCase on prefixes, the code points that lower into ASCII, invalid bytes
// and U+FFFD itself.
TEST(CaseMap, LowersToAgreesWithLowerCase) {
  const std::string_view names[] = {"ctrl", "k", "i", "win", ""};
  const std::string_view texts[] = {"CTRL", "ctrl", "Ctr", "ctrlx", "\u212a", "\u0130", "W\u0130N", "\u212a\xff",
                                    "\xc4", "\ufffd", "", std::string_view("ct\0rl", 5), "c\u00c9trl"};
  for (const auto text : texts) {
    for (const auto name : names) {
      EXPECT_EQ(LowersTo(text, name), LowerCase(text) == name) << '"' << text << "\" vs \"" << name << '"';
    }
  }
}

}  // namespace
}  // namespace kv::hotkey
