#include "services/case_fold.h"

#include <gtest/gtest.h>

namespace kv::services {
namespace {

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
      {"ſ", "S", true},     // long s
      {"ẞ", "ß", true},     // capital sharp s has a simple folding
      {"Ａ", "ａ", true},   // case only: width is not folded
      {"Ａ", "a", false},
      {"\U00010400", "\U00010428", true},  // Deseret, beyond the basic plane
      {"\u13A0", "\uAB70", true},          // Cherokee folds to the capital
      {"é", "e", false},    // accents are not case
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

}  // namespace
}  // namespace kv::services
