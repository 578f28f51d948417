/*
 * Once armed, counts down on its own jthread; unless a stop is requested first, it logs, closes
 * the store and ends the process.
 */
#include "app/quit_watchdog.h"

#include <utility>

#include "applog/applog.h"

namespace kv::app {

QuitWatchdog::QuitWatchdog(std::chrono::milliseconds limit, Actions actions)
    : limit_(limit), actions_(std::move(actions)) {}

void QuitWatchdog::Arm() {
  std::lock_guard lock(mu_);
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token disarmed) { countDown(disarmed); });
}

void QuitWatchdog::countDown(std::stop_token disarmed) {
  {
    std::unique_lock lock(mu_);
    // The predicate never holds, so only the limit or a stop request ends the wait; the jthread's
    // destructor requests that stop.
    disarm_.wait_for(lock, disarmed, limit_, [] { return false; });
    if (disarmed.stop_requested()) return;
  }
  applog::Log(kQuitHungLine, limit_.count());
  if (actions_.closeStore) actions_.closeStore();
  actions_.endProcess(kQuitHungStatus);
}

}  // namespace kv::app
