#pragma once
// Key events this program injects with XTest. X marks no event as synthetic,
// so the injector notes each one and the keyboard hook recognises it when it
// comes back. The hook sees an event twice while it grabs a chord (once in its
// record stream, once as the grabbed event), so each of the two streams
// consumes its own note. An event injected while the hook grabs nothing
// never comes back grabbed: it gets no grab note, which a press of the
// user's soon after would otherwise take for its own. A note that no stream
// claims lapses after a moment, so a later physical press is never taken for
// it. Thread-safe; one per process, shared by the key input
// port and the keyboard hook.

#include <X11/Xlib.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace kv::platform::x11 {

class SyntheticKeys {
 public:
  enum class Stream { Record, Grab };

  // Injects the key event on `display` and flushes; false when XTest refused.
  bool Send(Display* display, KeyCode code, bool down);

  // Whether the event was injected here; consumes the note for that stream.
  bool Consume(Stream stream, KeyCode code, bool down);

  // Whether the keyboard hook holds a grab, so that injected keys may come
  // back on the grab stream.
  void SetGrabbing(bool grabbing);

 private:
  using Key = std::pair<KeyCode, bool>;
  using Time = std::chrono::steady_clock::time_point;
  std::mutex mu_;
  std::map<Key, std::deque<Time>> pending_[2];  // per stream: when each note was made
  bool grabbing_ = false;
};

}  // namespace kv::platform::x11
