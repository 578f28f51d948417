#pragma once
// The program's ports on the Linux desktop it runs on. Ports without a Linux
// implementation yet are in-memory stand-ins: the program runs, but does not
// see or act on the real desktop through them (the log's first lines say
// which).

#include <memory>
#include <string>

#include "app/app.h"
#include "base/error.h"

namespace kv::platform {
class SystemPort;
}

namespace kv::app {

class DesktopPorts {
 public:
  DesktopPorts();
  ~DesktopPorts();
  DesktopPorts(const DesktopPorts&) = delete;
  DesktopPorts& operator=(const DesktopPorts&) = delete;

  // Once the GTK shell exists (the ports post to its loop).
  Result<> Start();
  Ports ForApp(std::string executablePath);
  platform::SystemPort& system();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::app
