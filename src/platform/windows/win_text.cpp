/*
 * Converts text between UTF-8 and UTF-16 for Win32 calls and turns system error codes into
 * one-line messages. Each conversion first asks for the exact output length, then converts into a
 * buffer of that size.
 */
#include "platform/windows/win_text.h"

#include <fmt/format.h>

namespace kv::platform::windows {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // A call with no buffer returns the count of wide characters needed; since the input length is
  // given, no terminating null is counted. "héllo" is 6 bytes and gives 5.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  // Same two-pass scheme: "héllo" as 5 wide characters needs 6 bytes.
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // length excludes the terminating null, so the view holds exactly the message.
  std::wstring text(buffer ? std::wstring_view(buffer, length) : std::wstring_view{});
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  // Trailing line breaks and spaces are trimmed above; a code with no system text gives "error "
  // and its number.
  return text.empty() ? fmt::format("error {}", code) : Narrow(text);
}

std::string LastErrorText() { return SystemErrorText(GetLastError()); }

}  // namespace kv::platform::windows
