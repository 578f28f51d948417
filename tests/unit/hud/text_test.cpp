/*
 * Checks the HUD's text helpers: collapsing white space, cutting to a count of code points with an
 * ellipsis, building toast texts in Chinese or English, limiting the content preview and refusing
 * text with a zero character. The cases compare UTF-8 byte strings, so every cut must fall between
 * code points whatever their byte width.
 */
#include "hud/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kv::hud {
namespace {

// Concatenates n copies of s, to build inputs exactly at a limit and just past it.
std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The count applies after blanks are collapsed and trimmed at both ends. An invalid byte counts as
// one code point. A space right before the cut is kept ahead of the ellipsis.
TEST(TruncatePreviewTest, CollapsesWhiteSpaceAndCutsAtCodePoints) {
  const struct {
    const char* name;
    std::string text;
    int n;
    std::string want;
  } cases[] = {
      {"runs of blanks become one space", "  hello\n\tworld  ", 36, "hello world"},
      {"unicode blanks", "a\u3000\u00a0b\u2028\r\nc\u0085", 36, "a b c"},
      {"only blanks", " \t\n\u3000", 5, ""},
      {"empty", "", 5, ""},
      {"n = 0", "abc", 0, ""},
      {"negative n", "abc", -1, ""},
      {"exactly n", "abcde", 5, "abcde"},
      {"one over n", "abcdef", 5, "abcde…"},
      {"counted after collapsing", "a    b", 3, "a b"},
      {"cut lands after a space", "ab cd", 3, "ab …"},
      {"three-byte characters", "你好世界", 2, "你好…"},
      {"four-byte characters", "😀😀😀", 1, "😀…"},
      {"mixed widths", "é😀你a", 3, "é😀你…"},
      {"invalid byte counts as one", "\xff" "abc", 2, "\xff" "a…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncatePreview(c.text, c.n), c.want) << c.name;
  }
}

// The index is zero-based and shown plus one, and INT_MAX must show 2147483648 without overflowing
// int. en and en-US give English, while fr falls back to Chinese. Long texts are cut to 36
// characters.
TEST(ToastTextTest, EnqueueShowsPositionAndCutTextInTheLanguage) {
  const struct {
    int index;
    std::string text;
    const char* language;
    std::string want;
  } cases[] = {
      {0, "  hello\n\tworld  ", "zh-CN", "✓  已入队 #1 · hello world"},
      {4, Repeat("字", 40), "zh-CN", "✓  已入队 #5 · " + Repeat("字", 36) + "…"},
      {INT_MAX, "x", "zh-CN", "✓  已入队 #2147483648 · x"},
      {0, "  hello\n\tworld  ", "en-US", "✓  Queued #1 · hello world"},
      {4, Repeat("字", 40), "en", "✓  Queued #5 · " + Repeat("字", 36) + "…"},
      {1, "x", "fr", "✓  已入队 #2 · x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enqueueToastText(c.index, c.text, c.language), c.want) << c.language << " #" << c.index;
  }
}

// Blank-only input collapses to an empty string rather than a single space.
TEST(ToastTextTest, MessageIsCutToEightyCharacters) {
  EXPECT_EQ(messageToastText(Repeat("m", 100)), Repeat("m", 80) + "…");
  EXPECT_EQ(messageToastText("队列已清空 · 已退出队列模式"), "队列已清空 · 已退出队列模式");
  EXPECT_EQ(messageToastText("\n \t"), "");
}

// Anything over 40000 code points is cut there and gets a notice. Empty text gives no preview at
// all, and so does text whose kept part holds a zero character; a zero character beyond the cut
// does not matter.
TEST(ContentPreviewTextTest, CutsLongTextsAtCodePoints) {
  const std::string notice = "\n\n…（内容过长，已截断）";
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"empty", "", std::nullopt},
      {"short, blanks kept", "  a\n\nb  ", "  a\n\nb  "},
      {"exactly the limit", Repeat("汉", 40000), Repeat("汉", 40000)},
      {"over the limit, three-byte", Repeat("汉", 50000), Repeat("汉", 40000) + notice},
      {"over by one, four-byte", Repeat("😀", 40001), Repeat("😀", 40000) + notice},
      {"mixed widths at the cut", Repeat("a", 39999) + "é😀", Repeat("a", 39999) + "é" + notice},
      {"zero character shown", std::string("a\0b", 3), std::nullopt},
      {"zero character cut away", Repeat("b", 40000) + std::string(1, '\0'), Repeat("b", 40000) + notice},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contentPreviewText(c.text, "zh-CN"), c.want) << c.name;
  }
}

TEST(ContentPreviewTextTest, CutNoticeFollowsTheLanguage) {
  const std::string text = Repeat("a", 40001);
  EXPECT_EQ(contentPreviewText(text, "en-US"), Repeat("a", 40000) + "\n\n… (too long, cut here)");
  EXPECT_EQ(contentPreviewText(text, "zh-CN"), Repeat("a", 40000) + "\n\n…（内容过长，已截断）");
}

TEST(DrawableTextTest, NeedsTextWithoutZeroCharacter) {
  EXPECT_TRUE(isDrawableText("a"));
  EXPECT_FALSE(isDrawableText(""));
  EXPECT_FALSE(isDrawableText(std::string("a\0", 2)));
}

}  // namespace
}  // namespace kv::hud
