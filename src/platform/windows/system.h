#pragma once
// The system description (RtlGetVersion, through the sysinfo package) and
// opening an address with "rundll32 url.dll,FileProtocolHandler <url>".

#include "platform/system_port.h"

namespace kv::platform::windows {

class WinSystem final : public SystemPort {
 public:
  std::string Description() override;
  Result<> OpenURL(std::string_view url) override;
};

// The command line that opens the address, or an error for an address that
// could be split or reinterpreted on it (blank, white space, quotes, control
// characters: a well-formed URL carries them percent-encoded).
Result<std::wstring> OpenURLCommandLine(std::wstring_view rundll32, std::string_view url);

}  // namespace kv::platform::windows
