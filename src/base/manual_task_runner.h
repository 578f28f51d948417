#pragma once
// A task runner for tests: real threads, virtual time.
//
// Time stands still until the test thread calls Advance or RunUntilIdle:
// - Sleep(d) blocks until virtual time reaches now + d (or stop/Shutdown).
// - After(delay, task) starts the task on a thread once virtual time reaches
//   now + delay.
// - Advance(d) steps the clock to each due deadline in turn (sleepers and
//   timers in deadline order, ties in registration order), wakes or starts
//   one thing at a time and, after each step, waits until the runner is
//   quiescent: every thread started by Start or by a timer, and every thread
//   woken from Sleep, has either ended or is sleeping again. A StartBlocking
//   thread counts only while it runs after a wake-up from Sleep, so a task
//   blocked in a port's own event loop never holds Advance up. Finally the
//   clock is set to the target.
// - RunUntilIdle() does the same without moving the clock.
// A counted thread that blocks anywhere but in Sleep stalls Advance; call
// Advance, RunUntilIdle and WaitForSleepers from the test thread only.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <utility>

#include "base/clock.h"
#include "base/task_runner.h"
#include "base/thread_task_runner.h"

namespace kv {

class ManualTaskRunner final : public TaskRunner {
 public:
  explicit ManualTaskRunner(int64_t unix_seconds = 1'700'000'000);
  ManualTaskRunner(const ManualTaskRunner&) = delete;
  ManualTaskRunner& operator=(const ManualTaskRunner&) = delete;
  ~ManualTaskRunner() override;

  const ManualClock& clock() const override { return clock_; }
  // Moving this clock directly wakes nobody; the next Advance or RunUntilIdle
  // catches up with whatever fell due.
  ManualClock& clock() { return clock_; }

  void Start(Task task) override;
  void StartBlocking(Task task) override;
  void After(Duration delay, Task task) override;
  bool Sleep(Duration d, std::stop_token stop = {}) override;
  void Shutdown() override;

  void Advance(Duration d);
  void RunUntilIdle();
  // Blocks until at least n threads sit in Sleep: lets a test wait for a
  // StartBlocking loop to reach its first sleep before moving time.
  void WaitForSleepers(size_t n);

 private:
  struct Sleeper;
  // Deadline in monotonic nanoseconds, then registration order.
  using Due = std::pair<int64_t, uint64_t>;

  void spawnLocked(Task task, bool counted);
  void runToLocked(std::unique_lock<std::mutex>& lock, int64_t target);
  void wakeLocked(Sleeper& s, bool early);

  ManualClock clock_;
  std::mutex mu_;
  std::condition_variable changed_;  // active_, sleepers_ or a wake-up
  bool shut_down_ = false;
  size_t active_ = 0;  // counted threads that are running
  uint64_t registered_ = 0;
  std::list<Sleeper*> sleepers_;
  std::map<Due, Task> timers_;
  TrackedThreads threads_;
};

}  // namespace kv
