#include "base/manual_task_runner.h"

#include <algorithm>
#include <limits>

namespace kv {
namespace {

// The runner's view of one of its threads. `counted` is true while the thread
// is part of active_; only the thread itself touches it (under the runner's mutex).
struct Worker {
  const ManualTaskRunner* runner;
  bool counted;
};

thread_local Worker* tl_worker = nullptr;

}  // namespace

struct ManualTaskRunner::Sleeper {
  Due due;
  bool owned;  // a thread of this runner: counted again once woken
  bool asleep = false;  // in sleepers_
  bool early = false;   // woken by stop or Shutdown
};

ManualTaskRunner::ManualTaskRunner(int64_t unix_seconds) : clock_(unix_seconds) {}

ManualTaskRunner::~ManualTaskRunner() { Shutdown(); }

void ManualTaskRunner::Start(Task task) {
  std::lock_guard lock(mu_);
  if (!shut_down_) spawnLocked(std::move(task), true);
}

void ManualTaskRunner::StartBlocking(Task task) {
  std::lock_guard lock(mu_);
  if (!shut_down_) spawnLocked(std::move(task), false);
}

void ManualTaskRunner::After(Duration delay, Task task) {
  std::lock_guard lock(mu_);
  if (shut_down_) return;
  timers_.emplace(Due{clock_.Monotonic().count() + delay.count(), registered_++}, std::move(task));
}

void ManualTaskRunner::spawnLocked(Task task, bool counted) {
  if (counted) ++active_;
  const bool started = threads_.Spawn([this, task = std::move(task), counted](std::stop_token stop) {
    Worker self{this, counted};
    tl_worker = &self;
    task(stop);
    tl_worker = nullptr;
    std::lock_guard lock(mu_);
    if (self.counted) {
      --active_;
      changed_.notify_all();
    }
  });
  if (!started && counted) --active_;
}

bool ManualTaskRunner::Sleep(Duration d, std::stop_token stop) {
  Worker* self = tl_worker != nullptr && tl_worker->runner == this ? tl_worker : nullptr;
  Sleeper sleeper{Due{}, self != nullptr};
  // Registered before the sleeper becomes visible, so a stop requested once
  // it sleeps runs this on the requesting thread: the wake-up is accounted
  // for before request_stop returns.
  std::stop_callback on_stop(stop, [this, &sleeper] {
    std::lock_guard stop_lock(mu_);
    if (sleeper.asleep) wakeLocked(sleeper, true);
  });
  std::unique_lock lock(mu_);  // released before on_stop goes: its callback may wait for mu_
  if (shut_down_ || stop.stop_requested()) return false;
  if (d <= Duration::zero()) return true;

  sleeper.due = Due{clock_.Monotonic().count() + d.count(), registered_++};
  sleeper.asleep = true;
  sleepers_.push_back(&sleeper);
  if (self != nullptr && self->counted) {
    self->counted = false;
    --active_;
  }
  changed_.notify_all();
  changed_.wait(lock, [&sleeper] { return !sleeper.asleep; });
  if (self != nullptr) self->counted = true;  // the waker counted us in active_
  return !sleeper.early;
}

void ManualTaskRunner::wakeLocked(Sleeper& s, bool early) {
  std::erase(sleepers_, &s);
  s.asleep = false;
  s.early = early;
  if (s.owned) ++active_;
  changed_.notify_all();
}

void ManualTaskRunner::Advance(Duration d) {
  std::unique_lock lock(mu_);
  runToLocked(lock, clock_.Monotonic().count() + d.count());
}

void ManualTaskRunner::RunUntilIdle() {
  std::unique_lock lock(mu_);
  runToLocked(lock, clock_.Monotonic().count());
}

void ManualTaskRunner::runToLocked(std::unique_lock<std::mutex>& lock, int64_t target) {
  for (;;) {
    changed_.wait(lock, [this] { return active_ == 0; });
    constexpr Due kNone{std::numeric_limits<int64_t>::max(), 0};
    const Due next_timer = timers_.empty() ? kNone : timers_.begin()->first;
    auto next_sleeper = std::ranges::min_element(sleepers_, {}, &Sleeper::due);
    const Due next = next_sleeper == sleepers_.end() ? next_timer : std::min(next_timer, (*next_sleeper)->due);
    if (next.first > target) break;

    const int64_t now = clock_.Monotonic().count();
    if (next.first > now) clock_.Advance(Duration(next.first - now));
    if (next == next_timer) {
      auto node = timers_.extract(timers_.begin());
      spawnLocked(std::move(node.mapped()), true);
    } else {
      wakeLocked(**next_sleeper, false);
    }
  }
  const int64_t now = clock_.Monotonic().count();
  if (target > now) clock_.Advance(Duration(target - now));
}

void ManualTaskRunner::WaitForSleepers(size_t n) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this, n] { return sleepers_.size() >= n || shut_down_; });
}

void ManualTaskRunner::Shutdown() {
  std::map<Due, Task> dropped;
  {
    std::lock_guard lock(mu_);
    shut_down_ = true;
    dropped.swap(timers_);
    while (!sleepers_.empty()) wakeLocked(*sleepers_.front(), true);
  }
  threads_.StopAndJoin();
}

}  // namespace kv
