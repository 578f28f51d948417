/*
 * Describes the running system and opens addresses in the default browser. Description reads
 * key=value lines from the os-release file given at construction, prefers PRETTY_NAME, else builds
 * NAME plus VERSION_ID, and appends the kernel release from uname; OpenURL spawns xdg-open
 * directly and leaves reaping it to a detached thread.
 */
#include "platform/linux/system.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace kv::platform::x11 {
namespace {

// A value of os-release: shell-like, optionally quoted.
std::string unquote(std::string value) {
  // Outer quotes are stripped only when the first and last characters are the same quote
  // character; then each backslash is dropped and the character after it kept as it is.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::string LinuxSystem::Description() {
  std::string pretty;
  std::string name = "Linux";
  std::string version;
  std::ifstream in(osRelease_);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = unquote(line.substr(eq + 1));
    if (key == "PRETTY_NAME") pretty = value;
    if (key == "NAME") name = value;
    if (key == "VERSION_ID") version = value;
  }
  // Example: NAME=Foo and VERSION_ID=12 with no PRETTY_NAME give "Foo 12"; a missing or unreadable
  // file leaves just "Linux".
  if (pretty.empty()) pretty = version.empty() ? name : name + " " + version;
  utsname uts{};
  if (uname(&uts) == 0) pretty += std::string(" (Linux ") + uts.release + ")";
  return pretty;
}

Result<> LinuxSystem::OpenURL(std::string_view url) {
  // A leading dash would make the address an option of xdg-open.
  if (url.empty() || url.front() == '-') return Fail("not an address: " + std::string(url));
  std::string program = "xdg-open";
  std::string argument(url);
  std::vector<char*> argv{program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp looks xdg-open up on PATH and returns an error number rather than setting errno,
  // so rc feeds strerror directly.
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return Fail("xdg-open: " + std::string(std::strerror(rc)));
  // Reaped in the background: xdg-open may wait for the browser it starts.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace kv::platform::x11
