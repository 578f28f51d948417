#include "base/utf8.h"

#include <gtest/gtest.h>

namespace kv::utf8 {
namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"  \t\r\n", ""},
      {" a b ", "a b"},
      {"\u3000\u00a0text\u2029\u0085", "text"},  // ideographic, no-break, paragraph sep, NEL
      {"\u200bx\u200b", "\u200bx\u200b"},         // zero-width space is not white space
      {"x\xff ", "x\xff"},                         // a stray invalid byte stays
      {"\xe3\x80", "\xe3\x80"},                    // truncated sequence is kept, not read as U+3000
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

TEST(CodePoints, CountsAndCutsAtCodePointBoundaries) {
  const std::string s = "a\u00e9\u4e2d\U0001f600z";  // 1, 2, 3, 4 and 1 bytes
  EXPECT_EQ(CodePointCount(s), 5u);
  EXPECT_EQ(PrefixCodePoints(s, 3), "a\u00e9\u4e2d");
  EXPECT_EQ(SuffixCodePoints(s, 2), "\U0001f600z");
  EXPECT_EQ(PrefixCodePoints(s, 99), s);
  EXPECT_EQ(SuffixCodePoints(s, 99), s);
  EXPECT_EQ(CodePointCount("\xff\xfe"), 2u);  // invalid bytes count one each
}

TEST(Sanitize, ReplacesInvalidSequencesOnly) {
  EXPECT_EQ(Sanitize("ok \u00e9"), "ok \u00e9");
  EXPECT_EQ(Sanitize("a\xffz"), "a\ufffdz");
  EXPECT_EQ(Sanitize("\xed\xa0\x80"), "\ufffd\ufffd\ufffd");  // encoded surrogate
  EXPECT_EQ(Sanitize("\xc0\xaf"), "\ufffd\ufffd");            // overlong
}

TEST(AppendCodePoint, RoundTripsThroughDecode) {
  for (char32_t cp : {U'A', U'\u00e9', U'\u4e2d', U'\U0001f600'}) {
    std::string s;
    AppendCodePoint(s, cp);
    size_t len = 0;
    EXPECT_EQ(Decode(s, 0, len), cp);
    EXPECT_EQ(len, s.size());
  }
}

TEST(Case, LowersAndComparesASCIIOnly) {
  EXPECT_EQ(ToLowerASCII("AbC\u00c9"), "abc\u00c9");
  EXPECT_TRUE(EqualFoldASCII("Clips", "cLIPS"));
  EXPECT_FALSE(EqualFoldASCII("clip", "clips"));
}

}  // namespace
}  // namespace kv::utf8
