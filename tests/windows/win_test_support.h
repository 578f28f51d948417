#pragma once
// Helpers for the tests against Win32 itself (run under Wine in CI).

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace kv::platform::windows::testing {

// Runs a program of the build (a path on the build machine, which Wine maps
// to drive Z:) with the arguments and returns its exit code; -1 when it could
// not start or did not end within 30 s.
int RunProgram(const std::string& hostPath, const std::wstring& arguments);

// Starts `sh -c command` on the host side of Wine (a Unix process, which
// Wine runs without a handle to wait on); false when it could not start.
bool StartHostShell(const std::wstring& command);

// Pumps this thread's messages until `done` answers true or the time is up;
// returns the last answer of `done`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace kv::platform::windows::testing
