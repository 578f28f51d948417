#include "platform/linux/gtk_loop.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <string>

namespace kv::platform::x11 {
namespace {

gboolean runOnce(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroyFn(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool OnGtkThread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void PostToGtkThread(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, runOnce, new std::function<void()>(std::move(fn)),
                             destroyFn);
}

void RunOnGtkThread(const std::function<void()>& fn) {
  if (OnGtkThread()) {
    fn();
    return;
  }
  std::promise<void> done;
  PostToGtkThread([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

Result<std::unique_ptr<GtkLoopThread>> GtkLoopThread::Start() {
  std::unique_ptr<GtkLoopThread> self(new GtkLoopThread);
  std::promise<bool> started;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  self->loop_ = loop;
  self->thread_ = std::thread([loop, &started] {
    GMainContext* context = g_main_context_default();
    g_main_context_acquire(context);
    if (!gtk_init_check(nullptr, nullptr)) {
      g_main_context_release(context);
      started.set_value(false);
      return;
    }
    started.set_value(true);
    g_main_loop_run(loop);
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
  PostToGtkThread([loop] { g_main_loop_quit(loop); });
  if (thread_.joinable()) thread_.join();
  g_main_loop_unref(loop);
}

}  // namespace kv::platform::x11
