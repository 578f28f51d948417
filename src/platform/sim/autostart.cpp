/*
 * Keeps an autostart entry in memory behind one mutex, so tests can set and inspect it from any
 * thread. FailWith makes IsEnabled, Enable and Disable fail with its text; Changes counts Enable
 * and Disable calls, failed ones included, while SetEntry changes the entry without counting.
 */
#include "platform/sim/autostart.h"

#include <utility>

namespace kv::platform::sim {

void SimAutostart::SetEntry(std::optional<std::string> executablePath) {
  std::lock_guard lock(mu_);
  entry_ = std::move(executablePath);
}

void SimAutostart::FailWith(std::string error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

std::optional<std::string> SimAutostart::Entry() const {
  std::lock_guard lock(mu_);
  return entry_;
}

int SimAutostart::Changes() const {
  std::lock_guard lock(mu_);
  return changes_;
}

Result<bool> SimAutostart::IsEnabled() {
  std::lock_guard lock(mu_);
  // An empty error means no failure is set, so FailWith with an empty string clears it.
  if (!error_.empty()) return Fail(error_);
  return entry_.has_value();
}

Result<> SimAutostart::Enable(std::string_view executablePath) {
  std::lock_guard lock(mu_);
  ++changes_;
  if (!error_.empty()) return Fail(error_);
  entry_ = std::string(executablePath);
  return {};
}

Result<> SimAutostart::Disable() {
  std::lock_guard lock(mu_);
  ++changes_;
  if (!error_.empty()) return Fail(error_);
  entry_.reset();
  return {};
}

}  // namespace kv::platform::sim
