#pragma once
// The production task runner: every task on a thread of its own, time from
// the injected clock, sleeps on a condition variable.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/task_runner.h"

namespace kv {

// The threads a runner owns. Finished threads are joined at the next Spawn,
// so a long run does not pile them up; StopAndJoin requests stop on the rest
// and joins them.
class TrackedThreads {
 public:
  TrackedThreads() = default;
  TrackedThreads(const TrackedThreads&) = delete;
  TrackedThreads& operator=(const TrackedThreads&) = delete;
  ~TrackedThreads() { StopAndJoin(); }

  // Starts body on a new thread; false (and nothing started) after StopAndJoin.
  bool Spawn(std::function<void(std::stop_token)> body);
  // Idempotent. Called from one of the threads, that thread is left to finish
  // on its own instead of joining itself.
  void StopAndJoin();

 private:
  struct Entry {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  std::mutex mu_;
  std::list<Entry> entries_;
  bool closed_ = false;
};

class ThreadTaskRunner final : public TaskRunner {
 public:
  explicit ThreadTaskRunner(const Clock& clock = SystemClock());
  ThreadTaskRunner(const ThreadTaskRunner&) = delete;
  ThreadTaskRunner& operator=(const ThreadTaskRunner&) = delete;
  ~ThreadTaskRunner() override;

  const Clock& clock() const override { return clock_; }
  void Start(Task task) override;
  void StartBlocking(Task task) override;
  void After(Duration delay, Task task) override;
  bool Sleep(Duration d, std::stop_token stop = {}) override;
  void Shutdown() override;

 private:
  const Clock& clock_;
  std::mutex mu_;
  std::condition_variable_any wake_;  // sleepers; notified at Shutdown
  bool shut_down_ = false;            // guarded by mu_
  TrackedThreads threads_;
};

}  // namespace kv
