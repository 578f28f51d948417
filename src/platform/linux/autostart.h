#pragma once
// Launch at login as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/kelvarine.desktop (~/.config when unset).
// Written to a temporary file beside it and renamed over it, so a session
// that starts meanwhile never reads half an entry.

#include <filesystem>

#include "platform/autostart_port.h"

namespace kv::platform::x11 {

class XdgAutostart final : public AutostartPort {
 public:
  // The entry under the user's configuration directory.
  XdgAutostart();
  // The entry under `configHome` (tests).
  explicit XdgAutostart(std::filesystem::path configHome);

  Result<bool> IsEnabled() override;
  Result<> Enable(std::string_view executablePath) override;
  Result<> Disable() override;

  const std::filesystem::path& EntryPath() const { return entry_; }

 private:
  std::filesystem::path entry_;
};

// The Exec value that starts exactly `path`: quoted as the desktop-entry
// format asks (argument quoting, then string escaping, % doubled).
std::string DesktopEntryExec(std::string_view path);

}  // namespace kv::platform::x11
