#pragma once
// Ends the process when an orderly quit hangs. A quit stuck on a thread that
// waits for something gone would keep the program, and its claim on the data
// directory, alive with capture already off. The countdown runs on a thread
// of its own rather than on the task runner: joining the runner's tasks is
// one of the waits it guards.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

namespace kv::app {

inline constexpr std::string_view kQuitHungLine = "quit: shut-down still running after {} ms; ending the process";
inline constexpr int kQuitHungStatus = 1;

class QuitWatchdog {
 public:
  struct Actions {
    // Runs first, so that the database is closed whatever was left undone.
    std::function<void()> closeStore;
    std::function<void(int status)> endProcess;
  };

  QuitWatchdog(std::chrono::milliseconds limit, Actions actions);
  // Disarms: an orderly quit got this far.
  ~QuitWatchdog() = default;
  QuitWatchdog(const QuitWatchdog&) = delete;
  QuitWatchdog& operator=(const QuitWatchdog&) = delete;

  // Starts the countdown; later calls change nothing.
  void Arm();

 private:
  void countDown(std::stop_token disarmed);

  const std::chrono::milliseconds limit_;
  const Actions actions_;
  std::mutex mu_;
  std::condition_variable_any disarm_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace kv::app
