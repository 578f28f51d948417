#pragma once
// Work handed to the GTK main loop from any thread. Each job is its own idle
// source, so jobs still run while a dialog's nested loop is up.

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kv::platform::gtk {

class UiThread {
 public:
  // The calling thread is the UI thread.
  UiThread() : id_(std::this_thread::get_id()) {}

  bool IsCurrent() const { return std::this_thread::get_id() == id_; }
  // Runs fn there and waits; at once on the UI thread. False, without
  // running fn, once the loop has ended.
  bool RunAndWait(std::function<void()> fn);
  // Runs fn there later, in posting order; dropped once the loop has ended.
  void Post(std::function<void()> fn);
  // The loop is over: pending jobs are dropped and their waiters released.
  void End();
  bool Ended() const;

 private:
  struct Job {
    std::function<void()> fn;
    bool done = false;
    bool ran = false;
  };

  std::shared_ptr<Job> post(std::function<void()> fn);
  void finish(const std::shared_ptr<Job>& job, bool ran);

  const std::thread::id id_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::list<std::shared_ptr<Job>> pending_;
  bool ended_ = false;
};

}  // namespace kv::platform::gtk
