/*
 * Builds the one-line OS description: on Windows from the version numbers the kernel reports,
 * elsewhere from the os-release text and the uname kernel release. The helpers that touch the
 * system sit in the anonymous namespace. describeWindows, prettyName and describeLinux take their
 * inputs as arguments and only format them, so they work on any given text or numbers.
 */
#include "sysinfo/sysinfo.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

namespace kv::sysinfo {
namespace {

constexpr std::string_view kPrettyNameKey = "PRETTY_NAME=";

std::string_view trim(std::string_view s) {
  // Blank or all-whitespace input gives an empty view. Only spaces, tabs and carriage returns are
  // stripped, since prettyName has already split the text on '\n'.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A shell-style value: 'single' is literal; "double" and bare values drop the
// backslash before an escaped character.
std::string unquote(std::string_view value) {
  // Inside single quotes nothing is unescaped, so 'a\b' keeps its backslash.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

#ifdef _WIN32

std::string describeThisWindows() {
  using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  // If ntdll or RtlGetVersion cannot be found, info stays zeroed and the result reads "Windows 10
  // (0.0 build 0)".
  if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    // Through void* because the two function pointer types differ.
    void* proc = reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion"));
    if (proc != nullptr) reinterpret_cast<RtlGetVersionFn>(proc)(&info);
  }
  return describeWindows(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
}

#else

std::string readOsRelease() {
  // The first file that opens wins. When neither opens, the empty text makes prettyName fall back
  // to "Linux".
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return {};
}

#endif

}  // namespace

std::string describeWindows(uint32_t major, uint32_t minor, uint32_t build) {
  // For example, 10.0 build 19045 gives "Windows 10 (10.0 build 19045)", while build 22631 gives
  // "Windows 11 (10.0 build 22631)".
  const bool eleven = major > 10 || (major == 10 && build >= 22000);
  return fmt::format("{} ({}.{} build {})", eleven ? "Windows 11" : "Windows 10", major, minor, build);
}

std::string prettyName(std::string_view osRelease) {
  std::string name;
  while (!osRelease.empty()) {
    const auto end = osRelease.find('\n');
    const std::string_view line = trim(osRelease.substr(0, end));
    // The last line may have no newline; end is npos then, the remainder becomes empty and the
    // loop stops after that line.
    osRelease = end == std::string_view::npos ? std::string_view{} : osRelease.substr(end + 1);
    // A later assignment overrides an earlier one, as when the file is sourced.
    if (line.starts_with(kPrettyNameKey)) name = unquote(line.substr(kPrettyNameKey.size()));
  }
  // A PRETTY_NAME with an empty value also ends up here as "Linux".
  return name.empty() ? "Linux" : name;
}

std::string describeLinux(std::string_view osRelease, std::string_view kernelRelease) {
  if (kernelRelease.empty()) return fmt::format("{} (Linux)", prettyName(osRelease));
  return fmt::format("{} (Linux {})", prettyName(osRelease), kernelRelease);
}

std::string Describe() {
#ifdef _WIN32
  return describeThisWindows();
#else
  struct utsname uts {};
  // If uname fails, the release is empty and describeLinux leaves the kernel out, giving "Debian
  // GNU/Linux 12 (Linux)".
  const std::string_view release = ::uname(&uts) == 0 ? uts.release : "";
  return describeLinux(readOsRelease(), release);
#endif
}

}  // namespace kv::sysinfo
