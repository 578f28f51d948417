#pragma once
// The program's ports on the X11 desktop it runs on.

#include <memory>
#include <string>

#include "app/app.h"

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

  // Every reference points into this object, which must outlive the App.
  Ports ForApp(std::string executablePath);
  platform::SystemPort& system();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::app
