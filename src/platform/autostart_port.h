#pragma once
// Launch at login for the current user.
// Win32: a string value under HKCU "Software\Microsoft\Windows\CurrentVersion\Run",
// named after the executable's file name ("Kelvarine" when the running
// executable's path cannot be found) and holding the path in double quotes.
// Linux: an XDG autostart entry, ~/.config/autostart/kelvarine.desktop, whose
// Exec line starts the path (quoted as the desktop-entry format requires).
// Errors carry the system's text for the failed step (open, path lookup,
// write, delete).

#include <string_view>

#include "base/error.h"

namespace kv::platform {

class AutostartPort {
 public:
  virtual ~AutostartPort() = default;

  // Whether an entry for this program exists.
  virtual Result<bool> IsEnabled() = 0;

  // Creates the entry, or rewrites it, so that logging in starts the
  // executable at `executablePath` (absolute, never empty).
  virtual Result<> Enable(std::string_view executablePath) = 0;

  // Removes the entry; an entry that does not exist is not an error.
  virtual Result<> Disable() = 0;
};

}  // namespace kv::platform
