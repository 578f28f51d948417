/*
 * Keeps the user's XDG autostart entry for launch at login. The constructor fixes the entry path
 * once; IsEnabled reads the file, Enable writes a temporary beside it and renames it over the
 * entry, and Disable unlinks it. DesktopEntryExec builds the quoted Exec value that Enable writes.
 */
#include "platform/linux/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kv::platform::x11 {
namespace {

std::filesystem::path userConfigHome() {
  // Only an absolute XDG_CONFIG_HOME is used. A relative or empty one falls back to $HOME/.config,
  // and with no HOME set the path becomes the relative ".config".
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "") / ".config";
}

std::unexpected<Error> failStep(std::string_view step, const std::filesystem::path& path, int error) {
  return Fail(std::string(step) + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

std::string DesktopEntryExec(std::string_view path) {
  // Inside double quotes the Exec format escapes " ` $ and \ with a
  // backslash; the string value then escapes every backslash once more.
  std::string quoted = "\"";
  for (char c : path) {
    // For example, /opt/a$b becomes "/opt/a\\$b": the format's one backslash is doubled by the
    // string escaping.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    if (c == '%') quoted += '%';  // %% is a literal percent sign, not a field code
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

XdgAutostart::XdgAutostart() : XdgAutostart(userConfigHome()) {}

XdgAutostart::XdgAutostart(std::filesystem::path configHome)
    : entry_(std::move(configHome) / "autostart" / "kelvarine.desktop") {}

Result<bool> XdgAutostart::IsEnabled() {
  std::error_code ec;
  bool exists = std::filesystem::is_regular_file(entry_, ec);
  // A missing file is not an error, only an entry that is not enabled.
  if (ec && ec != std::errc::no_such_file_or_directory) return Fail("stat " + entry_.string() + ": " + ec.message());
  if (!exists) return false;
  // An entry someone switched off with Hidden=true does not start anything.
  std::ifstream in(entry_);
  if (!in) return failStep("open", entry_, errno);
  for (std::string line; std::getline(in, line);) {
    // Only this exact line counts; other spacing or letter case is not recognised.
    if (line == "Hidden=true") return false;
  }
  return true;
}

Result<> XdgAutostart::Enable(std::string_view executablePath) {
  std::error_code ec;
  std::filesystem::create_directories(entry_.parent_path(), ec);
  if (ec) return Fail("create " + entry_.parent_path().string() + ": " + ec.message());
  const std::string content = "[Desktop Entry]\nType=Application\nName=Kelvarine\nExec=" +
                              DesktopEntryExec(executablePath) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  auto temporary = entry_;
  temporary += ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failStep("open", temporary, errno);
  const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                       fsync(fd) == 0;
  // Taken before close, which may set errno itself.
  const int writeError = errno;
  close(fd);
  if (!written) {
    unlink(temporary.c_str());
    return failStep("write", temporary, writeError);
  }
  // The rename replaces the old entry in one step. On failure the temporary is removed so no stale
  // .tmp file is left behind.
  if (rename(temporary.c_str(), entry_.c_str()) != 0) {
    const int renameError = errno;
    unlink(temporary.c_str());
    return failStep("write", entry_, renameError);
  }
  return {};
}

Result<> XdgAutostart::Disable() {
  if (unlink(entry_.c_str()) != 0 && errno != ENOENT) return failStep("delete", entry_, errno);
  return {};
}

}  // namespace kv::platform::x11
