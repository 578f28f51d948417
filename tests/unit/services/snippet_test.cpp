#include "services/snippet.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::services {
namespace {

const std::string kEllipsis = "\u2026";

// 5000 characters "0123456789..." with `word` written over position `at`.
std::string TextWith(std::string_view word, size_t at, size_t length = 5000) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
  text.replace(at, word.size(), word);
  return text;
}

TEST(ListSnippetTest, WindowFollowsTheFirstMatch) {
  struct Case {
    const char* name;
    size_t matchAt;
    std::string query;
    size_t start;  // of the window; 0: no leading mark
  };
  const Case cases[] = {
      {"match past the window is centred", 3000, "needle", 2000},
      {"match near the end clamps to the end", 4500, "needle", 3000},
      {"match inside the first window", 100, "needle", 0},
      {"match ending exactly at the window's end", 1994, "needle", 0},
      {"match ending one past the window", 1995, "needle", 995},
      {"no query", 3000, "", 0},
      {"blank query", 3000, " \t", 0},
      {"query not found", 3000, "haystack", 0},
      {"case and blanks around the query are ignored", 3000, "  NeEdLe ", 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = TextWith("needle", c.matchAt);
    const std::string expected = (c.start > 0 ? kEllipsis : "") + text.substr(c.start, 2000) + kEllipsis;
    EXPECT_EQ(listSnippet(text, c.query), expected);
  }
}

TEST(ListSnippetTest, ShortTextsStayWhole) {
  const std::string exact = TextWith("", 0, 2000);
  EXPECT_EQ(listSnippet(exact, "5"), exact);
  EXPECT_EQ(listSnippet("", "x"), "");
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ListSnippetTest, CountsCodePointsNotBytes) {
  // 3002 code points; the match at 1500 lies inside the first window.
  const std::string early = Repeat("中", 1500) + "ÄÖ" + Repeat("文", 1500);
  EXPECT_EQ(listSnippet(early, "äö"), Repeat("中", 1500) + "ÄÖ" + Repeat("文", 498) + kEllipsis);

  // The match at 2500 puts the window at 1500..3499.
  const std::string late = Repeat("中", 2500) + "ÄÖ" + Repeat("文", 1500);
  EXPECT_EQ(listSnippet(late, "äÖ"), kEllipsis + Repeat("中", 1000) + "ÄÖ" + Repeat("文", 998) + kEllipsis);
}

// The window must show what the search found: the text and the query fold
// alike, and the position counts the text's own characters.
TEST(RuneIndexFoldTest, FindsTheMatchTheSearchFound) {
  struct Case {
    const char* text;
    const char* needle;
    std::optional<size_t> at;
  };
  const Case cases[] = {
      {"xABCx", "abc", 1},
      {"abc", "ABC", 0},
      {"中文ÄBC", "äbc", 2},
      {"la crème", "creme", 3},
      {"la cre\u0300me", "crème", 3},   // a combining accent folds away too
      {"Straße 5", "strasse", 0},
      {"xx STRASSE", "straße", 3},
      {"ßa", "sa", 0},                   // inside the folding of one character
      {"xİx", "i", 1},
      {"ıi", "i", 1},                    // dotless i stays a letter of its own
      {"ｘＡＢＣ", "abc", 1},              // full width
      {"がか", "か", 1},                  // the voicing mark is part of the letter
      {"ab", "abc", std::nullopt},
      {"abc", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(runeIndexFold(c.text, c.needle), c.at) << c.text << " / " << c.needle;
}

TEST(ListSnippetTest, WindowFollowsAnAccentedMatch) {
  const std::string text = TextWith("creme", 3000);
  EXPECT_EQ(listSnippet(text, "CRÈME"), kEllipsis + text.substr(2000, 2000) + kEllipsis);
}

}  // namespace
}  // namespace kv::services
