#pragma once
// The id the excluded-applications list matches a Linux process on: the
// executable's path, made to name the application users see and to stay the
// same across the runs and updates of sandboxed and packaged applications.
//
// - Flatpak: the application id (e.g. "org.keepassxc.KeePassXC"), from the
//   sandbox's /.flatpak-info. Inside the sandbox every application runs from
//   /app/..., and the id is what `flatpak run` and `flatpak list` show.
// - Snap: /snap/<name>/<revision>/... with the revision replaced by
//   "current", the link snapd keeps to the installed revision, so that an
//   entry survives updates.
// - AppImage: the image file the user started ($APPIMAGE), not the mount
//   point it runs from, which changes with every run.
// - Any other process: the target of /proc/<pid>/exe.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/types.h"

namespace kv::platform::x11 {

// `procRoot` is /proc outside of tests. Nothing when the process is gone or
// belongs to another user.
std::optional<std::string> ApplicationIdOfProcess(const std::filesystem::path& procRoot, ProcessId process);

}  // namespace kv::platform::x11
