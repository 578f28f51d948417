#pragma once
// Every "start a task", "run this later" and "sleep" of the portable code goes
// through a TaskRunner, so tests can run the same code on virtual time.
//
// Two implementations: ThreadTaskRunner (real threads and the system clock)
// and ManualTaskRunner (real threads, but time only moves when the test calls
// Advance, which returns once every task has settled).

#include <chrono>
#include <functional>
#include <stop_token>

#include "base/clock.h"

namespace kv {

class TaskRunner {
 public:
  using Duration = std::chrono::nanoseconds;
  using Task = std::function<void(std::stop_token)>;

  virtual ~TaskRunner() = default;

  virtual const Clock& clock() const = 0;

  // Runs the task on a thread of its own. The stop token fires at Shutdown.
  // A task that may block on something other than Sleep (a port's event
  // loop) must be started with StartBlocking instead.
  virtual void Start(Task task) = 0;

  // Like Start, for long-lived loops that wait on their own events (a
  // clipboard listener, a registration thread). Manual runners do not wait
  // for such a task to settle, except while it runs after a Sleep.
  virtual void StartBlocking(Task task) = 0;

  // Runs the task once `delay` has passed, on a thread of its own.
  virtual void After(Duration delay, Task task) = 0;

  // Blocks the calling task for `d`. Returns false early when `stop` fires
  // or the runner shuts down.
  virtual bool Sleep(Duration d, std::stop_token stop = {}) = 0;

  // Requests stop on every task, wakes every sleeper and joins every thread.
  // Idempotent; nothing starts afterwards.
  virtual void Shutdown() = 0;
};

}  // namespace kv
