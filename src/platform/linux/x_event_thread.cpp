/*
 * Runs one thread that sleeps in poll on an eventfd plus the descriptors setUp returns, calls
 * onReadable each round and runs queued jobs. Post and Run queue jobs under mu_ and write the
 * eventfd to wake the loop; Stop requests the stop, wakes the loop and, if asked, joins. running_
 * marks whether queued jobs will still run, so callers of Run never wait on a loop that has ended.
 */
#include "platform/linux/x_event_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace kv::platform::x11 {

// Non-blocking counter descriptor for wake-ups; -1 on failure, which makes Start fail.
XEventThread::XEventThread() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

XEventThread::~XEventThread() {
  Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

Result<> XEventThread::Start(std::function<Result<std::vector<int>>()> setUp, std::function<void()> onReadable) {
  if (wakeFd_ < 0) return Fail("eventfd failed");
  if (thread_.joinable()) thread_.join();  // a loop stopped without waiting
  std::promise<Result<>> started;
  auto ready = started.get_future();
  // started is a local captured by reference; the thread uses it only until it sets the value that
  // Start's ready.get() waits for.
  thread_ = std::jthread([this, setUp = std::move(setUp), onReadable = std::move(onReadable),
                          &started](std::stop_token stop) mutable {
    auto fds = setUp();
    if (!fds) {
      started.set_value(Fail(fds.error()));
      return;
    }
    {
      // running_ is set before Start returns, so a Run right after Start queues its job instead of
      // failing.
      std::lock_guard lock(mu_);
      running_ = true;
    }
    started.set_value({});
    loop(stop, std::move(*fds), std::move(onReadable));
  });
  auto result = ready.get();
  if (!result) thread_.join();
  return result;
}

void XEventThread::loop(std::stop_token stop, std::vector<int> fds, std::function<void()> onReadable) {
  std::vector<pollfd> polls;
  polls.push_back({wakeFd_, POLLIN, 0});
  for (int fd : fds) polls.push_back({fd, POLLIN, 0});
  while (!stop.stop_requested()) {
    // Xlib may hold events it already read: handle them before sleeping.
    onReadable();
    std::vector<Job> jobs;
    {
      std::lock_guard lock(mu_);
      jobs.swap(jobs_);
    }
    for (auto& job : jobs) job();
    // After running jobs the loop goes round again without sleeping: the jobs may have queued more
    // work or left events in Xlib's queue.
    if (!jobs.empty()) continue;
    if (poll(polls.data(), polls.size(), -1) < 0) continue;
    // Reading resets the eventfd counter to zero, so the next poll blocks again.
    if (polls[0].revents & POLLIN) {
      uint64_t count = 0;
      (void)read(wakeFd_, &count, sizeof count);
    }
  }
  std::vector<Job> jobs;
  {
    std::lock_guard lock(mu_);
    // Once running_ is false Run refuses new jobs; jobs already queued, tearDown among them, still
    // run in the drain below, so no Run caller waits forever.
    running_ = false;
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job();
}

void XEventThread::wake() {
  uint64_t one = 1;
  (void)write(wakeFd_, &one, sizeof one);
}

void XEventThread::Post(Job job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  wake();
}

bool XEventThread::Run(const Job& job) {
  // On the loop's own thread the job runs directly: queuing it and waiting would block the loop
  // that has to run it.
  if (OnThread()) {
    job();
    return true;
  }
  std::promise<bool> done;
  {
    std::lock_guard lock(mu_);
    if (!running_) return false;
    jobs_.push_back([&] {
      job();
      done.set_value(true);
    });
  }
  wake();
  return done.get_future().get();
}

bool XEventThread::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

void XEventThread::Stop(const Job& tearDown, bool wait) {
  if (!thread_.joinable()) return;
  if (OnThread() || !wait) {
    // From inside a handler: end the loop, the owner joins later.
    thread_.request_stop();
    if (tearDown) {
      std::lock_guard lock(mu_);
      if (running_) jobs_.push_back(tearDown);
    }
    wake();
    return;
  }
  // Queued before the stop request, tearDown runs either in the next round or in the final drain.
  if (tearDown) Post(tearDown);
  thread_.request_stop();
  wake();
  thread_.join();
}

}  // namespace kv::platform::x11
