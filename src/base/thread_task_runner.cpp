/*
 * Runs tasks on std::jthreads that are kept in a list with per-thread done flags. ThreadTaskRunner
 * puts every task on such a thread, including After's delayed ones. Its Sleep waits on a condition
 * variable, which Shutdown wakes before joining.
 */
#include "base/thread_task_runner.h"

#include <utility>

namespace kv {

bool TrackedThreads::Spawn(std::function<void(std::stop_token)> body) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  // A finished thread has only its exit left to do, so these joins are short.
  std::erase_if(entries_, [](Entry& e) {
    if (!e.done->load()) return false;
    e.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  entries_.push_back(Entry{done, std::jthread([done, body = std::move(body)](std::stop_token stop) {
                             body(stop);
                             done->store(true);
                           })});
  return true;
}

void TrackedThreads::StopAndJoin() {
  std::list<Entry> entries;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Joining happens outside mu_, so a thread that calls Spawn while it is ending is refused by
    // closed_ instead of blocking on the lock.
    entries.swap(entries_);
  }
  for (Entry& e : entries) e.thread.request_stop();
  for (Entry& e : entries) {
    if (e.thread.get_id() == std::this_thread::get_id()) {
      e.thread.detach();
    } else {
      e.thread.join();
    }
  }
}

ThreadTaskRunner::ThreadTaskRunner(const Clock& clock) : clock_(clock) {}

ThreadTaskRunner::~ThreadTaskRunner() { Shutdown(); }

void ThreadTaskRunner::Start(Task task) { threads_.Spawn(std::move(task)); }

void ThreadTaskRunner::StartBlocking(Task task) { threads_.Spawn(std::move(task)); }

void ThreadTaskRunner::After(Duration delay, Task task) {
  threads_.Spawn([this, delay, task = std::move(task)](std::stop_token stop) {
    // A stop or a shutdown during the delay skips the task.
    if (Sleep(delay, stop)) task(stop);
  });
}

bool ThreadTaskRunner::Sleep(Duration d, std::stop_token stop) {
  std::unique_lock lock(mu_);
  // The predicate turns true only on shutdown; timing out is the normal end.
  const bool interrupted = wake_.wait_for(lock, stop, d, [this] { return shut_down_; });
  // Timing out gives true; a stop request or a shutdown gives false. A zero or negative d returns
  // at once.
  return !interrupted && !stop.stop_requested();
}

void ThreadTaskRunner::Shutdown() {
  {
    std::lock_guard lock(mu_);
    // Set under mu_ so that a sleeper between its predicate check and its wait cannot miss the
    // notify below.
    shut_down_ = true;
  }
  wake_.notify_all();
  threads_.StopAndJoin();
}

}  // namespace kv
