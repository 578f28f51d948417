#include "base/fold.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace kv::fold {
namespace {

TEST(FoldTest, TextsFoldAsSearchComparesThem) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"Crème Brûlée", "creme brulee"},
      {"ÜBERSICHT", "ubersicht"},
      {"Ångström Øre", "angstrom øre"},       // ø is a letter of its own, not o with a mark
      {"cre\u0300me", "creme"},               // accents typed as combining marks
      {"Straße STRASSE ẞ", "strasse strasse ss"},
      {"İstanbul ISTANBUL", "istanbul istanbul"},
      {"ılık", "ılık"},                        // dotless i stays: it is another letter
      {"ＡＢＣ１２３！", "abc123!"},            // full width
      {"ｶﾀｶﾅ", "カタカナ"},                    // half-width kana
      {"ﬁle", "file"},                         // ligature
      {"ΣΊΣΥΦΟΣ", "σισυφοσ"},
      {"ПРИВЕТ Ёж", "привет еж"},             // the breve and diaeresis of Cyrillic letters go too
      {"がぎ パ", "がぎ パ"},                  // kana keep their voicing
      {"한국어", "한국어"},                     // hangul stays in syllables
      {"हिंदी", "हिंदी"},                         // Devanagari vowel signs are letters
      {"我们使用", "我们使用"},
      {"🚀 %_", "🚀 %_"},
      {"\x01\x01", "\x01\x01"},                // the index's end marks
      {"\xff", "\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.text), c.folded) << c.text;
}

// A folded word folds to itself: the index folds the query's phrases
// again, and the scans compare a folded word with a folded text.
TEST(FoldTest, FoldingTwiceChangesNothing) {
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::u32string once = Char(cp);
    std::u32string twice;
    for (char32_t c : once) twice += Char(c);
    ASSERT_EQ(twice, once) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(FoldTest, MappedCharactersPointAtTheirSource) {
  const std::string text = "aßÉ\u0301x";  // a, ß (2 bytes), É (2), combining acute (2), x
  const Mapped mapped = TextMapped(text);
  EXPECT_EQ(mapped.chars, U"assex");
  EXPECT_EQ(mapped.from, (std::vector<uint32_t>{0, 1, 1, 3, 7, 8}));
}

TEST(FoldTest, SimpleFoldingKeepsOneCodePointForOne) {
  struct Case {
    char32_t in;
    char32_t out;
  };
  const Case cases[] = {
      {U'A', U'a'},       {U'é', U'é'},        {U'Ÿ', U'ÿ'},       {U'\u212A', U'k'},
      {U'İ', U'İ'},       {U'ı', U'ı'},        {U'ſ', U's'},       {U'ς', U'σ'},
      {U'ẞ', U'ß'},       {U'ß', U'ß'},        {U'Ж', U'ж'},       {U'\u13A0', U'\u13A0'},
      {U'\uAB70', U'\u13A0'}, {U'Ａ', U'ａ'},   {U'\U00010400', U'\U00010428'}, {U'中', U'中'},
  };
  for (const Case& c : cases) EXPECT_EQ(Simple(c.in), c.out) << std::hex << static_cast<uint32_t>(c.in);
}

}  // namespace
}  // namespace kv::fold
