#include "i18n/texts.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace kv::i18n {
namespace {

size_t placeholders(std::string_view text) {
  size_t n = 0;
  for (size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2)) ++n;
  return n;
}

// Every message has both languages, takes the same arguments in both, and
// its English text does not read as an internal error (a lower-case ASCII
// text, which the page replaces by its own generic message).
TEST(MessageTableTest, BothLanguagesForEveryMessage) {
  const std::regex internal("^[a-z][\\x20-\\x7e]*$");
  for (int i = 0; i <= static_cast<int>(Msg::DatabaseUnavailable); ++i) {
    const auto msg = static_cast<Msg>(i);
    const std::string_view zh = Text(msg, kLangChinese);
    const std::string_view en = Text(msg, kLangEnglish);
    EXPECT_FALSE(zh.empty()) << i;
    EXPECT_FALSE(en.empty()) << i;
    EXPECT_NE(zh, en) << i;
    EXPECT_EQ(placeholders(zh), placeholders(en)) << i;
    EXPECT_FALSE(std::regex_match(std::string(en), internal)) << en;
  }
}

TEST(MessageTableTest, LanguageIsNormalisedAndFormatFillsPlaceholders) {
  const struct {
    const char* language;
    std::string want;
  } cases[] = {
      {"en", "Some shortcuts could not be registered: x"},
      {"en_US", "Some shortcuts could not be registered: x"},
      {"en-GB", "部分快捷键注册失败：x"},
      {"", "部分快捷键注册失败：x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(Msg::HotkeysPartlyFailed, c.language, "x"), c.want) << c.language;
  EXPECT_EQ(Format(Msg::BindingConflict, "zh-CN", "A", "B", "Alt+C"), "「A」与「B」快捷键冲突（Alt+C）");
}

}  // namespace
}  // namespace kv::i18n
