// The Run key value through the port, read back with the registry's own calls.
#include "platform/windows/autostart.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

// Reads the named value under the Run key straight from the registry and returns nullopt when it
// is missing or isn't a string. The size is in bytes, which is why sizeof buffer is passed rather
// than the element count.
std::optional<std::wstring> runValue(const std::wstring& name) {
  wchar_t buffer[1024];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buffer);
}

// The stored value is the path in double quotes, with non-ASCII characters kept through the wide
// conversion. Disable starts and ends the test so no value is left behind, and a second Disable on
// a missing value still succeeds.
TEST(WinAutostartTest, TheRunValueRoundTrips) {
  WinAutostart autostart(L"kelvarine-test.exe");
  ASSERT_TRUE(autostart.Disable().has_value());
  EXPECT_EQ(autostart.IsEnabled(), false);

  ASSERT_TRUE(autostart.Enable("C:\\Program Files\\Kelvarine 剪贴\\kelvarine.exe").has_value());
  EXPECT_EQ(autostart.IsEnabled(), true);
  EXPECT_EQ(runValue(L"kelvarine-test.exe"), L"\"C:\\Program Files\\Kelvarine 剪贴\\kelvarine.exe\"");

  // Enabling again rewrites the path (a moved installation).
  ASSERT_TRUE(autostart.Enable("D:\\Apps\\kelvarine.exe").has_value());
  EXPECT_EQ(runValue(L"kelvarine-test.exe"), L"\"D:\\Apps\\kelvarine.exe\"");

  ASSERT_TRUE(autostart.Disable().has_value());
  EXPECT_EQ(autostart.IsEnabled(), false);
  EXPECT_EQ(runValue(L"kelvarine-test.exe"), std::nullopt);
  EXPECT_TRUE(autostart.Disable().has_value()) << "a missing value is not an error";
}

// The default value name is the running test executable's own file name.
TEST(WinAutostartTest, TheValueIsNamedAfterTheRunningExecutable) {
  EXPECT_EQ(WinAutostart().ValueName(), L"windows_ports_test.exe");
}

}  // namespace
}  // namespace kv::platform::windows
