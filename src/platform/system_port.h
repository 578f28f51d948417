#pragma once
// The operating system as a whole: what it is, and its default browser.

#include <string>
#include <string_view>

#include "base/error.h"

namespace kv::platform {

class SystemPort {
 public:
  virtual ~SystemPort() = default;

  // A short description for the first log line, e.g.
  // "Windows 11 (10.0 build 22631)".
  virtual std::string Description() = 0;

  // Opens the address in the default browser. The address travels as one
  // argument of the opener, never through a shell or a command line that
  // could split or reinterpret it.
  virtual Result<> OpenURL(std::string_view url) = 0;
};

}  // namespace kv::platform
