#include "secrets/mask.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/utf8.h"

namespace kv::secrets {
namespace {

struct MaskCase {
  const char* name;
  std::string input;
  std::string masked;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const testing::TestParamInfo<MaskCase>& info) { return info.param.name; }

class MaskLineTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskLineTest, MasksByCodePoints) {
  EXPECT_EQ(maskSensitiveLine(GetParam().input), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MaskLineTest, testing::Values(
    MaskCase{"Empty", "", ""},
    MaskCase{"One", "x", "*"},
    MaskCase{"Eight", "hunter22", "********"},
    MaskCase{"Nine", "abcdefghi", "abcd*fghi"},
    MaskCase{"Sixteen", "abcdefghijklmnop", "abcd********mnop"},
    MaskCase{"Seventeen", "abcdefghijklmnopq", "abcd********nopq"},
    MaskCase{"Twenty", "hunter22hunter22abcd", "hunt********abcd"},
    MaskCase{"Long", std::string(4096, 'z'), "zzzz********zzzz"}),
    CaseName);

// Counting is by code point, so a multi-byte character is one character and is
// never cut in half at either end.
INSTANTIATE_TEST_SUITE_P(MultiByte, MaskLineTest, testing::Values(
    MaskCase{"ThreeTwoByteLetters", "äöü", "***"},
    MaskCase{"EightCjk", "密码密码密码密码", "********"},
    MaskCase{"TenCjk", "密钥一二三四五六七八", "密钥一二**五六七八"},
    MaskCase{"MixedWidths", "ä€😀bcdefgh😀€ä", "ä€😀b*****h😀€ä"},
    MaskCase{"FourByteAtBothEnds", "😀abcdefghij😀", "😀abc****hij😀"},
    MaskCase{"InvalidBytesCountOne", "\xff\xfe\xfd", "***"}),
    CaseName);

TEST(MaskLineShapeTest, LongLinesLookAlikeAndRevealAtMostEight) {
  for (size_t n = 17; n <= 64; ++n) {
    const std::string line(n, 'q');
    const std::string masked = maskSensitiveLine(line);
    EXPECT_EQ(masked, "qqqq********qqqq") << "n=" << n;
  }
  for (size_t n = 0; n <= 16; ++n) {
    const std::string masked = maskSensitiveLine(std::string(n, 'q'));
    EXPECT_EQ(kv::utf8::CodePointCount(masked), n) << "n=" << n;
  }
}

class MaskTextTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskTextTest, MasksEveryLine) {
  EXPECT_EQ(MaskSensitiveText(GetParam().input), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(Lines, MaskTextTest, testing::Values(
    MaskCase{"Empty", "", ""},
    MaskCase{"SingleLine", "abcdefghijklmnopqrst", "abcd********qrst"},
    MaskCase{"ShortAndLongLine", "pw: hunter2\nghp_aB3dE5gH7jK9mN0pQ2sT4vW6yZ8aB3dE5gH7",
             "pw: ***ter2\nghp_********5gH7"},
    MaskCase{"EmptyLinesStayEmpty", "a\n\n\nb", "*\n\n\n*"},
    MaskCase{"OnlyLineFeeds", "\n\n", "\n\n"},
    MaskCase{"TrailingLineFeed", "12345678\n", "********\n"},
    MaskCase{"LeadingLineFeed", "\nabc", "\n***"},
    // A carriage return before a line feed is the last character of its line.
    MaskCase{"CrlfEightBecomesNine", "12345678\r\nabc\r\n", "1234*678\r\n****\n"},
    MaskCase{"LoneCarriageReturn", "\r\n\r", "*\n*"},
    MaskCase{"LinesOfUnequalMasks", "short\nabcdefghijklmnopqrstuvwxyz\nabcdefghij",
             "*****\nabcd********wxyz\nabcd**ghij"}),
    CaseName);

}  // namespace
}  // namespace kv::secrets
