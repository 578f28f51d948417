#pragma once
// The simulated machine the devserver runs the program on, with the
// devserver's system port and the other applications the control API acts as
// (one window per executable path, opened on first use).

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "platform/sim/machine.h"
#include "platform/system_port.h"

namespace kv::devserver {

// The system as the devserver presents it: the host's description, and a
// browser that only notes the addresses it was asked to open.
class DevSystem final : public platform::SystemPort {
 public:
  std::string Description() override;
  Result<> OpenURL(std::string_view url) override;
  std::vector<std::string> OpenedURLs() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> opened_;
};

// The keys of a chord text ("Control+Shift+V", "Alt", "Win+V") in pressing
// order: modifiers by the binding grammar's names and aliases, keys by its
// key names.
Result<std::vector<platform::VirtualKey>> ChordKeys(std::string_view chord);

class Desk : public platform::sim::SimMachine {
 public:
  // The ports for BuildApp.
  app::Ports Ports(std::string executablePath);

  // The window of the application with this executable path, opened (not
  // brought to the front) on first use.
  platform::WindowId AppWindow(const std::string& executablePath);
  // The user clicks the window: a shell window takes the focus, any other
  // becomes the foreground and the shell's windows lose it.
  bool Focus(platform::WindowId window);
  // Presses the chord's keys in order and releases them in reverse.
  Result<> PressChord(std::string_view chord);

  // The applications opened so far, by executable path.
  std::map<std::string, platform::WindowId> AppWindows() const;

  DevSystem system;

 private:
  mutable std::mutex mu_;
  std::map<std::string, platform::WindowId> apps_;
};

}  // namespace kv::devserver
