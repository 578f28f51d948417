// Capture on a real X server: how long a copy by another client takes to
// reach the watcher's handler, and how many of a quick run of distinct copies
// are captured. Runs under its own Xvfb + openbox (the desktop tests' fixture);
// the other client is the GTK entry application taking the CLIPBOARD.
//   x11_capture_bench [copies for the latency run, default 200]
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_task_runner.h"
#include "clipwatcher/watcher.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/gtk_loop.h"
#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using kv::desktoptest::EntryApp;
using kv::desktoptest::XSession;

class Captures {
 public:
  void Add(const std::string& text) {
    std::lock_guard lock(mu_);
    seen_[text] = Clock::now();
    cv_.notify_all();
  }
  std::optional<Clock::time_point> WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return seen_.contains(text); });
    auto it = seen_.find(text);
    return it == seen_.end() ? std::nullopt : std::optional(it->second);
  }
  size_t CountWithPrefix(const std::string& prefix) {
    std::lock_guard lock(mu_);
    return std::count_if(seen_.begin(), seen_.end(), [&](const auto& e) { return e.first.starts_with(prefix); });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Clock::time_point> seen_;
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int latencyRuns = argc > 1 ? std::atoi(argv[1]) : 200;
  auto session = XSession::Start();
  if (!session) return 1;
  auto gtk = kv::platform::x11::GtkLoopThread::Start();
  if (!gtk) {
    std::fprintf(stderr, "%s\n", gtk.error().message.c_str());
    return 1;
  }
  auto app = session->StartEntryApp("kv-bench");
  if (!app) return 1;
  {
    kv::platform::x11::X11Clipboard clipboard;
    kv::ThreadTaskRunner runner;
    kv::clipwatcher::Watcher watcher(clipboard, runner);
    Captures captures;
    watcher.SetHandler([&](const std::string& text) {
      captures.Add(text);
      return true;
    });
    if (!watcher.Start()) return 1;

    // Latency: one copy at a time, each waited for.
    std::vector<double> latencies;
    int lost = 0;
    for (int i = 0; i < latencyRuns; ++i) {
      const std::string text = "latency " + std::to_string(i);
      const auto start = Clock::now();
      app->Copy(text);
      auto at = captures.WaitFor(text, std::chrono::seconds(2));
      if (!at) {
        ++lost;
        continue;
      }
      latencies.push_back(std::chrono::duration<double, std::milli>(*at - start).count());
    }
    if (!latencies.empty()) {
      std::printf("copy -> handler: median %.2f ms, p95 %.2f ms, max %.2f ms (%zu copies, %d not captured)\n",
                  percentile(latencies, 0.5), percentile(latencies, 0.95), percentile(latencies, 1.0),
                  latencies.size(), lost);
    }

    // Bursts: 300 distinct copies at a fixed spacing, then a marker copy whose
    // arrival means everything before it has been handled.
    for (int spacingMs : {50, 10}) {
      const std::string prefix = "burst" + std::to_string(spacingMs) + " ";
      auto next = Clock::now();
      for (int i = 0; i < 300; ++i) {
        std::this_thread::sleep_until(next);  // the spacing under test, not a wait for an outcome
        next += std::chrono::milliseconds(spacingMs);
        app->Copy(prefix + std::to_string(i));
      }
      const std::string marker = "end of " + prefix;
      app->Copy(marker);
      captures.WaitFor(marker, std::chrono::seconds(10));
      std::printf("%d ms spacing: %zu of 300 distinct copies captured\n", spacingMs, captures.CountWithPrefix(prefix));
    }
    watcher.Stop();
    runner.Shutdown();
  }
  return 0;
}
