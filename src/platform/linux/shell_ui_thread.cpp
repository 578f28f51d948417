#include "platform/linux/shell_ui_thread.h"

#include <glib.h>

#include <utility>

namespace kv::platform::gtk {
namespace {

struct Dispatch {
  UiThread* thread;
  std::function<void()> run;
};

}  // namespace

std::shared_ptr<UiThread::Job> UiThread::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  if (ended_) return nullptr;
  auto job = std::make_shared<Job>();
  job->fn = std::move(fn);
  pending_.push_back(job);
  auto* dispatch = new Dispatch{this, [this, job] {
                                  if (job->fn) job->fn();
                                  finish(job, true);
                                }};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Dispatch*>(data)->run();
        return G_SOURCE_REMOVE;
      },
      dispatch, [](gpointer data) { delete static_cast<Dispatch*>(data); });
  return job;
}

void UiThread::finish(const std::shared_ptr<Job>& job, bool ran) {
  std::lock_guard lock(mu_);
  if (job->done) return;
  job->done = true;
  job->ran = ran;
  job->fn = nullptr;
  pending_.remove(job);
  changed_.notify_all();
}

bool UiThread::RunAndWait(std::function<void()> fn) {
  if (IsCurrent()) {
    if (Ended()) return false;
    fn();
    return true;
  }
  auto job = post(std::move(fn));
  if (!job) return false;
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return job->done; });
  return job->ran;
}

void UiThread::Post(std::function<void()> fn) { post(std::move(fn)); }

void UiThread::End() {
  std::lock_guard lock(mu_);
  ended_ = true;
  for (const auto& job : pending_) {
    job->done = true;
    job->fn = nullptr;
  }
  pending_.clear();
  changed_.notify_all();
}

bool UiThread::Ended() const {
  std::lock_guard lock(mu_);
  return ended_;
}

}  // namespace kv::platform::gtk
