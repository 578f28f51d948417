#pragma once
// The process logger's lines, without their time prefix or line feed, for as
// long as the object lives. Lines may come from any thread; a test can wait
// for one.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "applog/applog.h"

namespace kv::testsupport {

class LogCapture {
 public:
  LogCapture()
      : redirect_([this](std::string_view line) {
          const size_t start = line.find(' ', line.find(' ') + 1) + 1;  // after date and time
          {
            std::lock_guard lock(mu_);
            lines_.emplace_back(line.substr(start, line.size() - start - 1));
            ++changes_;
          }
          changed_.notify_all();
        }) {}
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

  // The lines so far; the next call sees only what comes after.
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(lines_, {});
  }

  bool Has(std::string_view line) const {
    std::lock_guard lock(mu_);
    return std::ranges::find(lines_, line) != lines_.end();
  }

  // Lines that start with the prefix.
  std::vector<std::string> StartingWith(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }

  // Checks the condition at once and after every new line or Notify; false
  // if it still does not hold after a generous while. That is a guard
  // against a hang, not a timing check.
  bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    std::unique_lock lock(mu_);
    for (;;) {
      const uint64_t seen = changes_;
      lock.unlock();  // the condition may read the lines
      const bool met = condition();
      lock.lock();
      if (met) return true;
      // A change while the condition ran is looked at without sleeping.
      if (!changed_.wait_until(lock, deadline, [&] { return changes_ != seen; })) return false;
    }
  }

  // Has WaitUntil look again, for conditions that change without a log line.
  void Notify() {
    {
      std::lock_guard lock(mu_);
      ++changes_;
    }
    changed_.notify_all();
  }

 private:
  // Long enough for anything on a loaded machine.
  static constexpr std::chrono::seconds kHangGuard{60};

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  uint64_t changes_ = 0;  // lines and Notify calls
  applog::ScopedRedirect redirect_;  // last: it is undone before the lines go
};

}  // namespace kv::testsupport
