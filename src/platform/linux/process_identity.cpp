/*
 * Maps a process id to the application id that the exclusion list matches, reading only files
 * under procRoot/<pid>. ApplicationIdOfProcess first needs a readable exe link. It then prefers
 * the Flatpak name, then $APPIMAGE for a process running from an AppImage mount. Otherwise it
 * returns the exe path with any Snap revision rewritten.
 */
#include "platform/linux/process_identity.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace kv::platform::x11 {
namespace {

std::optional<std::string> flatpakAppId(const std::filesystem::path& processDir) {
  // The file is read through the process's own root directory, so a sandboxed process's
  // /.flatpak-info is the one found; a missing or unreadable file gives nothing.
  const std::string info = (processDir / "root" / ".flatpak-info").string();
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> id;
  if (g_key_file_load_from_file(file, info.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* name = g_key_file_get_string(file, "Application", "name", nullptr)) {
      // An empty name counts as no id.
      if (*name != '\0') id = name;
      g_free(name);
    }
  }
  g_key_file_free(file);
  return id;
}

// The value of one variable in the process's environment.
std::optional<std::string> environmentValue(const std::filesystem::path& processDir, std::string_view name) {
  std::ifstream in(processDir / "environ", std::ios::binary);
  // environ holds NUL-separated NAME=value entries; an unreadable file reads as empty and gives
  // nothing.
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    const std::string_view entry(all.data() + start, end - start);
    // The '=' check stops a name such as APPIMAGE from matching a longer variable like APPIMAGE_X.
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return std::string(entry.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

// /snap/<name>/<revision>/rest → /snap/<name>/current/rest.
std::string withCurrentSnapRevision(const std::string& path) {
  constexpr std::string_view kSnaps = "/snap/";
  if (!path.starts_with(kSnaps)) return path;
  const size_t nameEnd = path.find('/', kSnaps.size());
  if (nameEnd == std::string::npos) return path;
  const size_t revisionEnd = path.find('/', nameEnd + 1);
  if (revisionEnd == std::string::npos) return path;
  // For example, /snap/foo/42/bin/app becomes /snap/foo/current/bin/app; a path with no slash
  // after the revision is returned unchanged.
  return path.substr(0, nameEnd + 1) + "current" + path.substr(revisionEnd);
}

}  // namespace

std::optional<std::string> ApplicationIdOfProcess(const std::filesystem::path& procRoot, ProcessId process) {
  // Pid 0 is refused before any file is read.
  if (process == 0) return std::nullopt;
  const std::filesystem::path processDir = procRoot / std::to_string(process);
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink(processDir / "exe", ec);
  // Processes of other users (and kernel threads) refuse the link.
  if (ec || exe.empty()) return std::nullopt;
  // The Flatpak name is tried before the path checks, so a process with that name yields the name
  // rather than a path.
  if (auto id = flatpakAppId(processDir)) return id;
  const std::string path = exe.string();
  // The AppImage runtime mounts the image at $TMPDIR/.mount_<random>.
  if (path.find("/.mount_") != std::string::npos) {
    if (auto image = environmentValue(processDir, "APPIMAGE"); image && !image->empty()) return image;
  }
  return withCurrentSnapRevision(path);
}

}  // namespace kv::platform::x11
