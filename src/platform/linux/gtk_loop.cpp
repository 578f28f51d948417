/*
 * Hands work to the thread owning GLib's default main context and, for processes without a shell,
 * provides a thread that owns and iterates it. Posted functions are heap copies that GLib frees
 * after their one run. A process-wide stop source, replaced when a loop starts and fired when it
 * ends, lets RunOnGtkThread stop waiting for a loop that is gone, and a shared Job records whether
 * the call started, so an abandoned one never runs.
 */
#include "platform/linux/gtk_loop.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>

namespace kv::platform::x11 {
namespace {

gboolean runOnce(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroyFn(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Process-wide, as the default context is.
struct LoopLife {
  std::mutex mu;
  std::stop_source ending;
};

LoopLife& loopLife() {
  static LoopLife life;
  return life;
}

// A call handed to the GTK thread. fn lives in the caller's frame: once the
// caller gave up, the job must not start.
struct Job {
  std::mutex mu;
  std::condition_variable_any changed;
  const std::function<void()>* fn;
  bool started = false;
  bool done = false;
  bool abandoned = false;
};

}  // namespace

bool OnGtkThread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void PostToGtkThread(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, runOnce, new std::function<void()>(std::move(fn)),
                             destroyFn);
}

std::stop_token GtkLoopEnding() {
  LoopLife& life = loopLife();
  std::lock_guard lock(life.mu);
  return life.ending.get_token();
}

void SetGtkLoopEnded(bool ended) {
  LoopLife& life = loopLife();
  std::lock_guard lock(life.mu);
  if (ended) {
    life.ending.request_stop();
  } else if (life.ending.stop_requested()) {
    // A fired stop source cannot be reset, so a fresh one replaces it; tokens taken earlier stay
    // fired.
    life.ending = std::stop_source();
  }
}

bool RunOnGtkThread(const std::function<void()>& fn) {
  if (OnGtkThread()) {
    fn();
    return true;
  }
  const std::stop_token ending = GtkLoopEnding();
  if (ending.stop_requested()) return false;
  // Shared by caller and posted call, so whichever finishes last frees it.
  auto job = std::make_shared<Job>();
  job->fn = &fn;
  PostToGtkThread([job] {
    {
      std::lock_guard lock(job->mu);
      if (job->abandoned) return;
      job->started = true;
    }
    (*job->fn)();
    std::lock_guard lock(job->mu);
    job->done = true;
    job->changed.notify_all();
  });
  std::unique_lock lock(job->mu);
  // Returns once the call is done or the loop's end fires.
  job->changed.wait(lock, ending, [&] { return job->done; });
  // The posted call checks abandoned under this same lock, so either it never starts, or it has
  // started and the caller must wait for it to finish, since fn lives in this frame.
  if (!job->started) {
    job->abandoned = true;
    return false;
  }
  job->changed.wait(lock, [&] { return job->done; });
  return true;
}

Result<std::unique_ptr<GtkLoopThread>> GtkLoopThread::Start() {
  std::unique_ptr<GtkLoopThread> self(new GtkLoopThread);
  std::promise<bool> started;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  self->loop_ = loop;
  // started lives in Start's frame; the thread touches it only before Start's wait on the future
  // returns.
  self->thread_ = std::thread([loop, &started] {
    GMainContext* context = g_main_context_default();
    // Acquiring the context makes this thread its owner, which is what OnGtkThread tests.
    g_main_context_acquire(context);
    // GTK initialises once per process; a later loop (the next test's X
    // server) opens its display again.
    bool ready = gtk_init_check(nullptr, nullptr);
    if (ready && gdk_display_get_default() == nullptr) {
      GdkDisplay* display = gdk_display_open(nullptr);
      if (display != nullptr) gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
      ready = display != nullptr;
    }
    if (ready) SetGtkLoopEnded(false);
    // Start blocks until this value is set.
    started.set_value(ready);
    if (ready) {
      g_main_loop_run(loop);
      SetGtkLoopEnded(true);
      // Closed with the loop, so that the server may go away afterwards.
      gdk_display_close(gdk_display_get_default());
    }
    g_main_context_release(context);
  });
  if (!started.get_future().get()) {
    const char* display = std::getenv("DISPLAY");
    return Fail("cannot open display " + std::string(display ? display : ""));
  }
  return self;
}

GtkLoopThread::~GtkLoopThread() {
  if (loop_ == nullptr) return;
  GMainLoop* loop = loop_;
  // Quitting goes through the context so it happens on the loop's thread; after a failed start the
  // thread has already ended, and the join returns at once.
  PostToGtkThread([loop] { g_main_loop_quit(loop); });
  if (thread_.joinable()) thread_.join();
  g_main_loop_unref(loop);
}

}  // namespace kv::platform::x11
