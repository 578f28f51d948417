// Opening an address: the command line handed to rundll32.
#include "platform/windows/system.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace kv::platform::windows {
namespace {

// Each case gives either the expected command line or the expected error text; the variant selects
// which branch checks it.
TEST(WinSystemTest, TheAddressTravelsAsItIsOrIsRefused) {
  const struct {
    std::string_view url;
    std::variant<std::wstring, std::string> expected;  // command line or error
  } cases[] = {
      {"https://kelvarine.example/download?v=1.2&os=win",
       L"\"C:\\rundll32.exe\" url.dll,FileProtocolHandler https://kelvarine.example/download?v=1.2&os=win"},
      {"  https://kelvarine.example/  ", L"\"C:\\rundll32.exe\" url.dll,FileProtocolHandler https://kelvarine.example/"},
      {"", std::string("empty url")},
      {" \t ", std::string("empty url")},
      {"https://kelvarine.example/a b",
       std::string("url has characters that must be percent-encoded: https://kelvarine.example/a b")},
      {"https://x.example/\" & calc", std::string("url has characters that must be percent-encoded: https://x.example/\" & calc")},
  };
  // Surrounding whitespace is trimmed, and blank input is "empty url". A space or quote is refused
  // rather than quoted, so the address always follows FileProtocolHandler unquoted, after the
  // quoted rundll32 path.
  for (const auto& c : cases) {
    auto line = OpenURLCommandLine(L"C:\\rundll32.exe", c.url);
    if (const auto* expected = std::get_if<std::wstring>(&c.expected)) {
      ASSERT_TRUE(line.has_value()) << c.url;
      EXPECT_EQ(*line, *expected) << c.url;
    } else {
      ASSERT_FALSE(line.has_value()) << c.url;
      EXPECT_EQ(line.error().message, std::get<std::string>(c.expected));
    }
  }
}

TEST(WinSystemTest, TheDescriptionNamesWindowsAndItsBuild) {
  // The description is built twice, once for the check and once for the failure message.
  EXPECT_TRUE(WinSystem().Description().starts_with("Windows ")) << WinSystem().Description();
}

}  // namespace
}  // namespace kv::platform::windows
