#include "services/case_fold.h"

#include <gtest/gtest.h>

namespace kv::services {
namespace {

TEST(CaseFoldTest, SimpleMappingsBeyondASCII) {
  struct Case {
    char32_t in;
    char32_t lower;
    char32_t fold;
  };
  const Case cases[] = {
      {U'A', U'a', U'a'},
      {U'é', U'é', U'é'},
      {U'Ÿ', U'ÿ', U'ÿ'},          // a pair 121 apart, outside any run
      {U'Ā', U'ā', U'ā'},          // alternating upper/lower run
      {U'ā', U'ā', U'ā'},
      {U'\u212A', U'k', U'k'},     // Kelvin sign
      {U'İ', U'i', U'İ'},          // lowers to i, but has no simple folding
      {U'ı', U'ı', U'ı'},
      {U'ſ', U'ſ', U's'},          // long s folds, does not lower
      {U'ς', U'ς', U'σ'},          // final sigma
      {U'ẞ', U'ß', U'ß'},
      {U'ß', U'ß', U'ß'},          // only a full folding (ss)
      {U'Ж', U'ж', U'ж'},
      {U'\u13A0', U'\uAB70', U'\u13A0'},  // Cherokee folds to the capital
      {U'\uAB70', U'\uAB70', U'\u13A0'},
      {U'Ａ', U'ａ', U'ａ'},
      {U'\U00010400', U'\U00010428', U'\U00010428'},  // Deseret, beyond the BMP
      {U'中', U'中', U'中'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SimpleLower(c.in), c.lower) << std::hex << static_cast<uint32_t>(c.in);
    EXPECT_EQ(SimpleFold(c.in), c.fold) << std::hex << static_cast<uint32_t>(c.in);
  }
}

TEST(CaseFoldTest, EqualFold) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Ÿ\\App.exe", "c:\\program files\\ÿ\\APP.EXE", true},
      {"C:\\Users\\ЖЕНЯ\\x.exe", "c:\\users\\женя\\X.EXE", true},
      {"\u212A.exe", "k.EXE", true},
      {"σς", "ΣΣ", true},
      {"straße", "STRASSE", false},  // not a simple folding
      {"İ", "i", false},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"", "", true},
      {"\xff", "\xff", true},  // invalid bytes match only themselves
      {"\xff", "\xfe", false},
      {"\xff", "\uFFFD", false},
  };
  for (const Case& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(CaseFoldTest, TablesAreSortedAndDisjoint) {
  for (const auto ranges : {detail::LowerRanges(), detail::FoldRanges()}) {
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_LE(ranges[i].lo, ranges[i].hi);
      EXPECT_TRUE(ranges[i].stride == 1 || ranges[i].stride == 2);
      if (i > 0) {
        EXPECT_LT(ranges[i - 1].hi, ranges[i].lo) << "range " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kv::services
