#pragma once
// The program's ports on a simulated machine, for the tests and the
// devserver. The system port stays the caller's: each describes its host
// and opens addresses its own way.

#include <string>

#include "app/app.h"

namespace kv::platform {
class SystemPort;
}
namespace kv::platform::sim {
class SimMachine;
}

namespace kv::app {

// Every reference points into the machine or at the system, which must
// outlive the App built on them.
Ports PortsOn(platform::sim::SimMachine& machine, platform::SystemPort& system, std::string executablePath,
              std::string platformName);

}  // namespace kv::app
