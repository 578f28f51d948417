/*
 * Tests ManualTaskRunner, which runs tasks on virtual time moved by Advance, and ThreadTaskRunner.
 * Start runs a task, StartBlocking runs one that may block outside the runner, After schedules a
 * timer, and Sleep waits on the runner's clock, returning false when stopped. Tasks record into a
 * Log tagged with the virtual millisecond they saw. A typed suite checks that Shutdown stops,
 * wakes and joins everything on both runners.
 */
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/manual_task_runner.h"
#include "base/thread_task_runner.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the tasks did, in order, with the virtual time they saw.
class Log {
 public:
  // Locked because tasks may add entries from other threads.
  void Add(std::string what) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(what));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    // Take empties the log, so each check sees only entries made since the previous one.
    return std::exchange(entries_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> entries_;
};

// Threads count in; the waiter goes on once all have. Not std::latch: the
// Windows build's atomic wait (no futex) can lose the last count's wake-up.
class Countdown {
 public:
  explicit Countdown(int n) : left_(n) {}
  void CountDown() {
    std::lock_guard lock(mu_);
    // Only the count that reaches zero wakes the waiters.
    if (--left_ == 0) done_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    // The predicate covers spurious wake-ups and counts that all finished before Wait was called.
    done_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable done_;
  int left_;
};

// Formats as "what@ms" from the runner's monotonic clock; "a" at 10 ms gives "a@10".
std::string At(const TaskRunner& runner, const std::string& what) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(runner.clock().Monotonic());
  return what + "@" + std::to_string(ms.count());
}

TEST(ManualTaskRunner, TimersRunAtTheirDeadlineInOrder) {
  ManualTaskRunner runner;
  Log log;
  // The name is captured by value because the returned task outlives this call; log and runner are
  // captured by reference.
  auto note = [&](std::string what) { return [&, what](std::stop_token) { log.Add(At(runner, what)); }; };
  runner.After(30ms, note("c"));
  runner.After(10ms, note("a"));
  runner.After(20ms, note("b"));
  runner.After(10ms, note("a2"));  // same deadline: registration order

  runner.Advance(9ms);
  EXPECT_THAT(log.Take(), IsEmpty());
  // Advancing 11 ms more reaches 20 ms. The two 10 ms timers run in registration order, then the
  // 20 ms one.
  runner.Advance(11ms);
  EXPECT_THAT(log.Take(), ElementsAre("a@10", "a2@10", "b@20"));
  runner.Advance(100ms);
  EXPECT_THAT(log.Take(), ElementsAre("c@30"));
  // Advance moves time by the full amount even past the last timer: 9 + 11 + 100 = 120 ms.
  EXPECT_EQ(runner.clock().Monotonic(), 120ms);
}

TEST(ManualTaskRunner, SleepInsideATaskFollowsVirtualTime) {
  ManualTaskRunner runner;
  Log log;
  runner.Start([&](std::stop_token stop) {
    for (int i = 0; i < 3; ++i) {
      if (!runner.Sleep(100ms, stop)) return;
      log.Add(At(runner, "tick"));
    }
  });
  // 250 ms covers the wake-ups at 100 and 200 ms. The third is due at 300 ms, which the next 50 ms
  // reaches.
  runner.Advance(250ms);
  EXPECT_THAT(log.Take(), ElementsAre("tick@100", "tick@200"));
  runner.Advance(50ms);
  EXPECT_THAT(log.Take(), ElementsAre("tick@300"));
}

TEST(ManualTaskRunner, SleepersAndTimersInterleaveByDeadline) {
  ManualTaskRunner runner;
  Log log;
  runner.Start([&](std::stop_token stop) {
    runner.Sleep(20ms, stop);
    log.Add(At(runner, "sleeper"));
  });
  // The task must be asleep before the timers exist, so that its 20 ms deadline counts from 0.
  runner.RunUntilIdle();  // the task is now asleep
  runner.After(10ms, [&](std::stop_token) { log.Add(At(runner, "early")); });
  runner.After(30ms, [&](std::stop_token) { log.Add(At(runner, "late")); });
  runner.Advance(1s);
  EXPECT_THAT(log.Take(), ElementsAre("early@10", "sleeper@20", "late@30"));
}

TEST(ManualTaskRunner, AfterFromInsideATask) {
  ManualTaskRunner runner;
  Log log;
  runner.After(10ms, [&](std::stop_token) {
    log.Add(At(runner, "outer"));
    // Timers set from inside a task count from that task's time. 0 ms runs at 10 and 5 ms runs at
    // 15, both within this Advance; 50 ms falls at 60, so it waits for the next Advance.
    runner.After(0ms, [&](std::stop_token) { log.Add(At(runner, "now")); });
    runner.After(5ms, [&](std::stop_token) { log.Add(At(runner, "inner")); });
    runner.After(50ms, [&](std::stop_token) { log.Add(At(runner, "beyond")); });
  });
  runner.Advance(20ms);
  EXPECT_THAT(log.Take(), ElementsAre("outer@10", "now@10", "inner@15"));
  runner.Advance(40ms);
  EXPECT_THAT(log.Take(), ElementsAre("beyond@60"));
}

TEST(ManualTaskRunner, StartBlockingDoesNotHoldAdvanceUntilWokenFromSleep) {
  ManualTaskRunner runner;
  Log log;
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  runner.StartBlocking([&](std::stop_token stop) {
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return released; });  // blocked in "its own event loop"
    }
    while (runner.Sleep(100ms, stop)) log.Add(At(runner, "poll"));
  });
  // Advance does not wait for a StartBlocking task that is blocked outside the runner.
  runner.Advance(1s);  // returns although the task is blocked
  EXPECT_EQ(runner.clock().Monotonic(), 1s);

  {
    std::lock_guard lock(mu);
    released = true;
  }
  cv.notify_all();
  // Waits until the released task is inside Sleep, so its first deadline is 1000 + 100 ms.
  runner.WaitForSleepers(1);
  // After each wake-up, Advance waits for the task to sleep again, so both polls are logged before
  // it returns.
  runner.Advance(200ms);  // now it counts while it runs after each wake-up
  EXPECT_THAT(log.Take(), ElementsAre("poll@1100", "poll@1200"));
}

TEST(ManualTaskRunner, StopTokenEndsSleepAndTheWokenTaskIsWaitedFor) {
  ManualTaskRunner runner;
  Log log;
  std::stop_source own;
  // This Sleep waits on a token of the test's own, not the runner's.
  runner.Start([&](std::stop_token) { log.Add(runner.Sleep(1h, own.get_token()) ? "slept" : "stopped"); });
  runner.RunUntilIdle();
  own.request_stop();
  // The second RunUntilIdle waits for the woken task to log its result. Virtual time stays at 0
  // because no time was advanced.
  runner.RunUntilIdle();
  EXPECT_THAT(log.Take(), ElementsAre("stopped"));
  EXPECT_EQ(runner.clock().Monotonic(), 0ms);
}

// Both runners: Shutdown fires every task's stop token, wakes every sleeper
// (whatever token it sleeps on), drops pending timers and joins.
template <typename Runner>
class ShutdownTest : public ::testing::Test {};
using Runners = ::testing::Types<ManualTaskRunner, ThreadTaskRunner>;
TYPED_TEST_SUITE(ShutdownTest, Runners);

TYPED_TEST(ShutdownTest, StopsWakesAndJoinsEverything) {
  TypeParam runner;
  Log log;
  Countdown started(3);
  runner.Start([&](std::stop_token stop) {
    started.CountDown();
    log.Add(runner.Sleep(1h, stop) ? "slept" : "sleep interrupted");
  });
  runner.Start([&](std::stop_token) {
    started.CountDown();
    log.Add(runner.Sleep(1h) ? "slept" : "tokenless sleep interrupted");
  });
  runner.StartBlocking([&](std::stop_token stop) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    started.CountDown();
    cv.wait(lock, stop, [] { return false; });
    log.Add("blocking loop stopped");
  });
  runner.After(1h, [&](std::stop_token) { log.Add("timer ran"); });
  // Shutdown comes only after all three tasks have entered their bodies.
  started.Wait();

  runner.Shutdown();
  auto entries = log.Take();
  // Sorted because ThreadTaskRunner completes the tasks in no fixed order. The 1 h timer is
  // dropped, so "timer ran" never appears.
  std::ranges::sort(entries);
  EXPECT_THAT(entries, ElementsAre("blocking loop stopped", "sleep interrupted", "tokenless sleep interrupted"));

  runner.Shutdown();  // idempotent
  // After Shutdown, the started task logs nothing and Sleep returns false at once.
  runner.Start([&](std::stop_token) { log.Add("late start"); });
  EXPECT_FALSE(runner.Sleep(1ms));
  runner.Shutdown();
  EXPECT_THAT(log.Take(), IsEmpty());
}

// The Countdown waits for a plain task, a blocking task and a timer to run on real threads.
TEST(ThreadTaskRunner, RunsTasksAndTimers) {
  ThreadTaskRunner runner;
  Countdown done(3);
  runner.Start([&](std::stop_token) { done.CountDown(); });
  runner.StartBlocking([&](std::stop_token) { done.CountDown(); });
  runner.After(1ms, [&](std::stop_token) { done.CountDown(); });
  done.Wait();
  // Sleep on a runner that has not been shut down returns true once the time has passed.
  EXPECT_TRUE(runner.Sleep(1ms));
}

}  // namespace
}  // namespace kv
