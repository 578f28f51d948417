/* GCC's -fsanitize-coverage=trace-pc calls __sanitizer_cov_trace_pc at every
 * basic block; the link wraps it here (the libFuzzer of clang-14 refuses that
 * callback). Each block's address selects one of the 8-bit counters that
 * libFuzzer is given at start, so new blocks read as new coverage. Built
 * without instrumentation. */
#include <stddef.h>
#include <stdint.h>

void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* end);

enum { kCounters = 1 << 16 };
static uint8_t counters[kCounters];

__attribute__((constructor)) static void registerCounters(void) {
  __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
}

void __wrap___sanitizer_cov_trace_pc(void) {
  const uintptr_t pc = (uintptr_t)__builtin_return_address(0);
  counters[(pc ^ (pc >> 16)) & (kCounters - 1)]++;
}

/* GCC also reports floating-point comparisons, which libFuzzer has no use for. */
void __sanitizer_cov_trace_cmpf(float a, float b) {
  (void)a;
  (void)b;
}

void __sanitizer_cov_trace_cmpd(double a, double b) {
  (void)a;
  (void)b;
}
