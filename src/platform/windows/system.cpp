/*
 * Implements the Windows system port: the description comes from the sysinfo package, and
 * addresses are opened by starting rundll32 from the system folder with a checked command line and
 * waiting for it to exit. OpenURLCommandLine builds and checks that command line without starting
 * anything; OpenURL runs it and turns failures and nonzero exit codes into errors.
 */
#include "platform/windows/system.h"

#include <windows.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/windows/win_text.h"
#include "sysinfo/sysinfo.h"

namespace kv::platform::windows {
namespace {

std::string_view trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// From the system folder, never from the search path.
std::wstring rundll32Path() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // 0 means the call failed, and a length of MAX_PATH or more means the buffer was too small;
  // either way the bare program name is used instead.
  if (length == 0 || length >= MAX_PATH) return L"rundll32.exe";
  return std::wstring(folder, length) + L"\\rundll32.exe";
}

}  // namespace

std::string WinSystem::Description() { return sysinfo::Describe(); }

Result<std::wstring> OpenURLCommandLine(std::wstring_view rundll32, std::string_view url) {
  url = trim(url);
  if (url.empty()) return Fail("empty url");
  // rundll32 hands the rest of its command line to the handler as it stands.
  const bool unsafe = std::ranges::any_of(url, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '"';
  });
  if (unsafe) return Fail(fmt::format("url has characters that must be percent-encoded: {}", url));
  return L"\"" + std::wstring(rundll32) + L"\" url.dll,FileProtocolHandler " + Widen(url);
}

Result<> WinSystem::OpenURL(std::string_view url) {
  const std::wstring program = rundll32Path();
  auto commandLine = OpenURLCommandLine(program, url);
  if (!commandLine) return std::unexpected(commandLine.error());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // commandLine->data() is a writable buffer, which CreateProcessW requires for its command line.
  if (!CreateProcessW(program.c_str(), commandLine->data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return Fail("rundll32: " + LastErrorText());
  }
  // The wait blocks the caller until rundll32 exits, so its exit code can become the result.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (exitCode != 0) return Fail(fmt::format("rundll32 exited with code {}", exitCode));
  return {};
}

}  // namespace kv::platform::windows
