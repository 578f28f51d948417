// The Windows build's C++ runtime hands wake-ups between threads without
// losing one: a lost wake-up hangs a waiting thread for good, e.g. a runner's
// shutdown racing a sleeper's stop callback.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <semaphore>
#include <stop_token>
#include <thread>

#include "base/thread_task_runner.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

// Runs `work` on its own thread; false when it has not ended within the
// limit. A hung thread is left behind: the process ends it at exit.
bool EndsWithin(std::chrono::seconds limit, std::function<void()> work) {
  std::promise<void> ended;
  auto done = ended.get_future();
  std::thread([work = std::move(work), ended = std::move(ended)]() mutable {
    work();
    ended.set_value();
  }).detach();
  return done.wait_for(limit) == std::future_status::ready;
}

// Shutdown stops the sleepers' tokens while they leave their sleep: each
// removes its stop callback while the shutting-down thread may be running it.
TEST(RuntimeWakeUps, ShutdownRacingTheSleepersStopCallbacksEnds) {
  EXPECT_TRUE(EndsWithin(60s, [] {
    for (int i = 0; i < 300; ++i) {
      ThreadTaskRunner runner;
      std::counting_semaphore<2> asleep(0);
      for (int j = 0; j < 2; ++j) {
        runner.Start([&](std::stop_token stop) {
          asleep.release();
          runner.Sleep(1h, stop);
        });
      }
      asleep.acquire();
      asleep.acquire();
      runner.Shutdown();
    }
  }));
}

}  // namespace
}  // namespace kv
