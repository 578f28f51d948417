#pragma once
// The simulated login items: at most one entry for the program, holding the
// executable path it starts, and a switchable failure. Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/autostart_port.h"

namespace kv::platform::sim {

class SimAutostart final : public AutostartPort {
 public:
  SimAutostart() = default;
  SimAutostart(const SimAutostart&) = delete;
  SimAutostart& operator=(const SimAutostart&) = delete;

  // --- Scene ---

  // An entry left by an earlier run (nullopt: none).
  void SetEntry(std::optional<std::string> executablePath);
  // Every call fails with the error, changing nothing, until cleared with "".
  void FailWith(std::string error);

  // --- What happened ---

  // The path the entry starts; nullopt when there is no entry.
  std::optional<std::string> Entry() const;
  // Enable and Disable calls, failed ones included.
  int Changes() const;

  // --- AutostartPort ---

  Result<bool> IsEnabled() override;
  Result<> Enable(std::string_view executablePath) override;
  Result<> Disable() override;

 private:
  mutable std::mutex mu_;
  std::optional<std::string> entry_;
  std::string error_;
  int changes_ = 0;
};

}  // namespace kv::platform::sim
