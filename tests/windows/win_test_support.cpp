/*
 * Helpers for Win32 tests under Wine that start child processes and wait on this thread's message
 * queue. RunProgram maps a build-machine path onto drive Z: and waits for the exit code.
 * StartHostShell starts a shell and lets it go at once. PumpUntil dispatches window messages while
 * it polls a condition, so callbacks that arrive through the queue get to run.
 */
#include "win_test_support.h"

#include <algorithm>

#include "platform/windows/win_text.h"

namespace kv::platform::windows::testing {

int RunProgram(const std::string& hostPath, const std::wstring& arguments) {
  std::wstring path = Widen(hostPath);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // For example, /home/b/out/app.exe becomes \home\b\out\app.exe and then Z:\home\b\out\app.exe.
  if (path.starts_with(L"\\")) path = L"Z:" + path;
  std::wstring commandLine = L"\"" + path + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  DWORD exitCode = static_cast<DWORD>(-1);
  // On a timeout, exitCode keeps its all-ones start value, which the final cast turns into -1.
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

bool StartHostShell(const std::wstring& command) {
  std::wstring commandLine = L"Z:\\bin\\sh -c \"" + command + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  return true;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Sleeps up to 10 ms or until new input arrives, so done is polled about every 10 ms without
    // spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

}  // namespace kv::platform::windows::testing
