#pragma once
// The GTK thread of the Linux desktop.
//
// GTK is single-threaded: every GTK/GDK call of the ports runs on whichever
// thread iterates GLib's default main context. In the program that is the
// shell's main thread (gtk_init, then g_application_run / gtk_main on the
// default context); tests and tools without a shell start a GtkLoopThread,
// which initialises GTK and iterates the default context on a thread of its
// own. The ports do not care which of the two runs: they only post work to the
// default context. Exactly one of them may run in a process.

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "base/error.h"

struct _GMainLoop;

namespace kv::platform::x11 {

// Runs fn on the GTK thread and returns once it has run; runs it inline when
// called on the GTK thread. False, without running fn, when the loop ends
// before fn started or has ended: nobody waits for a loop that is gone.
bool RunOnGtkThread(const std::function<void()>& fn);

// Fires when the loop iterating the default context ends; a token taken
// after that has fired already. Waits for the GTK thread stop on it.
std::stop_token GtkLoopEnding();

// Called by whoever iterates the default context for good: false before its
// loop runs, true once it has ended.
void SetGtkLoopEnded(bool ended);

// Queues fn for the GTK thread without waiting.
void PostToGtkThread(std::function<void()> fn);

// Whether the caller is the thread iterating the default main context.
bool OnGtkThread();

class GtkLoopThread {
 public:
  // Initialises GTK on a new thread and iterates the default main context
  // there; the error names the display that could not be opened.
  static Result<std::unique_ptr<GtkLoopThread>> Start();
  // Quits the loop and joins the thread.
  ~GtkLoopThread();
  GtkLoopThread(const GtkLoopThread&) = delete;
  GtkLoopThread& operator=(const GtkLoopThread&) = delete;

 private:
  GtkLoopThread() = default;
  _GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace kv::platform::x11
