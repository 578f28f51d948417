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
    // GTK initialises once per process; a later loop (the next test's X
    // server) opens its display again.
    bool ready = gtk_init_check(nullptr, nullptr);
    if (ready && gdk_display_get_default() == nullptr) {
      GdkDisplay* display = gdk_display_open(nullptr);
      if (display != nullptr) gdk_display_manager_set_default_display(gdk_display_manager_get(), display);
      ready = display != nullptr;
    }
    started.set_value(ready);
    if (ready) {
      g_main_loop_run(loop);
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
  PostToGtkThread([loop] { g_main_loop_quit(loop); });
  if (thread_.joinable()) thread_.join();
  g_main_loop_unref(loop);
}

}  // namespace kv::platform::x11
