/*
 * Reads, writes and deletes the login-launch entry in the current user's Run registry key. The
 * value name is fixed at construction, either by the caller or from the running executable's file
 * name. Each method opens the key afresh through the Key guard, which closes it on every return
 * path. A missing key or value means disabled, not an error.
 */
#include "platform/windows/autostart.h"

#include <windows.h>

#include <filesystem>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

std::wstring executableFileName() {
  // 32768 wide characters is the longest path Win32 allows, so any real path fits.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // When GetModuleFileNameW truncates, it returns the full buffer size, so length >= size is
  // treated as a failure, the same as 0.
  if (length == 0 || length >= path.size()) return L"Kelvarine";
  path.resize(length);
  return std::filesystem::path(path).filename().wstring();
}

struct Key {
  HKEY handle = nullptr;
  ~Key() {
    if (handle) RegCloseKey(handle);
  }
};

std::unexpected<Error> failed(std::string_view step, LSTATUS status) {
  return Fail(std::string(step) + ": " + SystemErrorText(static_cast<DWORD>(status)));
}

}  // namespace

WinAutostart::WinAutostart(std::wstring valueName)
    : valueName_(valueName.empty() ? executableFileName() : std::move(valueName)) {}

Result<bool> WinAutostart::IsEnabled() {
  Key key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key.handle);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return failed("open the Run key", status);
  // Null buffers make this an existence check only; the value's contents are never read.
  status = RegQueryValueExW(key.handle, valueName_.c_str(), nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return failed("read the Run value", status);
  return true;
}

Result<> WinAutostart::Enable(std::string_view executablePath) {
  Key key;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key.handle,
                                   nullptr);
  if (status != ERROR_SUCCESS) return failed("open the Run key", status);
  // The quotes keep a path with spaces as one command. For example, a 10-character path becomes 12
  // characters, written as (12 + 1) * 2 = 26 bytes including the terminator.
  const std::wstring value = L"\"" + Widen(executablePath) + L"\"";
  status = RegSetValueExW(key.handle, valueName_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return failed("write the Run value", status);
  return {};
}

Result<> WinAutostart::Disable() {
  Key key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key.handle);
  // An absent key or an absent value already means disabled, so Disable succeeds and can be called
  // repeatedly.
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) return failed("open the Run key", status);
  status = RegDeleteValueW(key.handle, valueName_.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return failed("delete the Run value", status);
  return {};
}

}  // namespace kv::platform::windows
