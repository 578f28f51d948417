#pragma once
// Launch at login: a string value under HKCU
// "Software\Microsoft\Windows\CurrentVersion\Run", named after the running
// executable's file name ("kelvarine.exe") ("Kelvarine" when its path cannot
// be found), holding the path in double quotes.

#include <string>

#include "platform/autostart_port.h"

namespace kv::platform::windows {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class WinAutostart final : public AutostartPort {
 public:
  // The value's name; empty: from the running executable.
  explicit WinAutostart(std::wstring valueName = {});

  Result<bool> IsEnabled() override;
  Result<> Enable(std::string_view executablePath) override;
  Result<> Disable() override;

  const std::wstring& ValueName() const { return valueName_; }

 private:
  std::wstring valueName_;
};

}  // namespace kv::platform::windows
