/*
 * Maps a simulated machine's ports onto the program's Ports, taking the caller's system port
 * instead of one from the machine.
 */
#include "app/sim_ports.h"

#include <utility>

#include "platform/sim/machine.h"

namespace kv::app {

Ports PortsOn(platform::sim::SimMachine& machine, platform::SystemPort& system, std::string executablePath,
              std::string platformName) {
  // Every port is bound by reference; only the two strings are moved in.
  return Ports{.clipboard = machine.clipboard,
               .desktop = machine.desktop,
               .keys = machine.keyboard,
               .hotkeys = machine.hotkeys,
               .keyboardHook = machine.keyboardHook,
               .overlays = machine.overlays,
               .autostart = machine.autostart,
               .system = system,
               .http = machine.http,
               .executablePath = std::move(executablePath),
               .platformName = std::move(platformName)};
}

}  // namespace kv::app
