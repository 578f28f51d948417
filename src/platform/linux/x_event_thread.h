#pragma once
// A thread that owns an X connection: it waits on the connection and on a
// wake-up descriptor, handles the connection's events and runs the jobs
// posted to it. The hotkey registration thread and the keyboard hook are
// built on it.

#include <poll.h>

#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/linux/x_display.h"

namespace kv::platform::x11 {

class XEventThread {
 public:
  using Job = std::function<void()>;

  XEventThread();
  ~XEventThread();
  XEventThread(const XEventThread&) = delete;
  XEventThread& operator=(const XEventThread&) = delete;

  // Starts the thread: setUp runs on it first (its error ends the thread and
  // is returned); then `onReadable` runs whenever one of the descriptors
  // setUp returned is readable, and posted jobs run in order.
  Result<> Start(std::function<Result<std::vector<int>>()> setUp, std::function<void()> onReadable);
  // Runs the job on the thread and waits; false when the thread is not running.
  bool Run(const Job& job);
  // Queues the job without waiting.
  void Post(Job job);
  // Ends the loop, `tearDown` running on the thread last; joins it unless
  // `wait` is false (then the next Start or the destructor joins).
  void Stop(const Job& tearDown = {}, bool wait = true);
  bool Running() const;
  bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void loop(std::stop_token stop, std::vector<int> fds, std::function<void()> onReadable);
  void wake();

  int wakeFd_ = -1;
  mutable std::mutex mu_;
  std::vector<Job> jobs_;
  bool running_ = false;
  std::jthread thread_;
};

}  // namespace kv::platform::x11
