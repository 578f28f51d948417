#pragma once
// UTF-8 <-> UTF-16 at the Win32 boundary, and the system's text for an error code.

#include <windows.h>

#include <string>
#include <string_view>

namespace kv::platform::windows {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// FormatMessageW's text for the code, without the trailing line break;
// "error <code>" when the system has none.
std::string SystemErrorText(DWORD code);
// The text of GetLastError(), taken at the call.
std::string LastErrorText();

}  // namespace kv::platform::windows
