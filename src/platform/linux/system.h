#pragma once
// The Linux system: its name and version from os-release, and the default
// browser through xdg-open.

#include <filesystem>
#include <string>

#include "platform/system_port.h"

namespace kv::platform::x11 {

class LinuxSystem final : public SystemPort {
 public:
  // `osRelease` is read for the description (/etc/os-release, tests pass another).
  explicit LinuxSystem(std::filesystem::path osRelease = "/etc/os-release") : osRelease_(std::move(osRelease)) {}

  // "<PRETTY_NAME> (Linux <kernel release>)", e.g.
  // "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-27-amd64)".
  std::string Description() override;
  // Starts xdg-open with the address as its only argument, without a shell,
  // and does not wait for the browser.
  Result<> OpenURL(std::string_view url) override;

 private:
  std::filesystem::path osRelease_;
};

}  // namespace kv::platform::x11
