#pragma once
// Own Xlib connections for the ports that talk X directly (GTK keeps its own),
// and a scoped trap for the protocol errors Xlib reports asynchronously.

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "base/error.h"

namespace kv::platform::x11 {

struct DisplayCloser {
  void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens $DISPLAY; the error names it. Makes Xlib thread-safe first.
Result<DisplayPtr> OpenDisplay();

// Collects the protocol errors of requests made on this thread while it
// lives; call Sync before asking, so that every reply has arrived.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the server to answer everything sent so far; returns the first
  // error code since the trap (or the last Clear), 0 when none.
  int Sync();
  // The system's text for the first trapped error.
  std::string Text() const;
  void Clear();

 private:
  Display* display_;
  XErrorTrap* outer_;
};

// Atoms by name, interned on first use.
Atom InternAtom(Display* display, const char* name);

}  // namespace kv::platform::x11
