/*
 * Gives the machine's wall and steady clocks through one shared RealClock, and advances
 * ManualClock while keeping sub-second remainders, so its wall time moves only in whole seconds.
 */
#include "base/clock.h"

namespace kv {
namespace {

class RealClock final : public Clock {
 public:
  int64_t NowUnix() const override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }
  std::chrono::nanoseconds Monotonic() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

void ManualClock::Advance(std::chrono::nanoseconds d) {
  constexpr int64_t kSecond = 1'000'000'000;
  mono_.fetch_add(d.count());
  // E.g. a remainder of 0.7 s plus 0.5 s carries 1.2 s: unix_ gains 1 and 0.2 s stays.
  const int64_t carried = sub_second_.fetch_add(d.count()) + d.count();
  if (carried >= kSecond) {
    unix_.fetch_add(carried / kSecond);
    sub_second_.fetch_sub(carried / kSecond * kSecond);
  }
}

}  // namespace kv
