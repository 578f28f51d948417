#pragma once
// A short description of the operating system for the first log line.

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::sysinfo {

// "Windows 11 (10.0 build 22631)" on Windows (from the kernel's own version
// query, not the compatibility-shimmed one); "Debian GNU/Linux 12 (Linux
// 6.1.0-18-amd64)" on Linux.
std::string Describe();

// Windows 11 starts at build 22000 of version 10.0; anything older, including
// major versions below 10, is named Windows 10.
std::string describeWindows(uint32_t major, uint32_t minor, uint32_t build);

// The PRETTY_NAME of an os-release text (quotes and escapes removed), or
// "Linux" when it has none.
std::string prettyName(std::string_view osRelease);

// "<PRETTY_NAME> (Linux <kernel release>)".
std::string describeLinux(std::string_view osRelease, std::string_view kernelRelease);

}  // namespace kv::sysinfo
