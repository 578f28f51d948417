#pragma once
// Time as the portable code sees it. Everything that reads "now" takes a Clock
// so that tests can set the time instead of sleeping.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time in whole Unix seconds.
  virtual int64_t NowUnix() const = 0;
  // Monotonic time since an arbitrary origin; never goes back.
  virtual std::chrono::nanoseconds Monotonic() const = 0;
};

// The real clocks of the machine.
Clock& SystemClock();

// A clock that only moves when told to. Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t unix_seconds = 1'700'000'000) : unix_(unix_seconds) {}

  int64_t NowUnix() const override { return unix_.load(); }
  std::chrono::nanoseconds Monotonic() const override { return std::chrono::nanoseconds(mono_.load()); }

  void SetUnix(int64_t unix_seconds) { unix_.store(unix_seconds); }
  // Moves both clocks forward; wall time advances by whole elapsed seconds.
  void Advance(std::chrono::nanoseconds d);

 private:
  std::atomic<int64_t> unix_;
  std::atomic<int64_t> mono_{0};
  std::atomic<int64_t> sub_second_{0};
};

}  // namespace kv
