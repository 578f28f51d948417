#pragma once
// Synthetic key events through XTest on a connection of its own, and the
// physical key state from the server's key map. A key the layout cannot type
// (V under a Russian layout alone) is typed on a spare key code mapped to its
// keysym; the code keeps that mapping while the port lives, so that however
// late an application translates the event, it reads the keysym, and gets its
// empty mapping back when the port goes.

#include <mutex>
#include <utility>
#include <vector>

#include "platform/key_input_port.h"
#include "platform/linux/synthetic_keys.h"
#include "platform/linux/x_display.h"

namespace kv::platform::x11 {

class X11KeyInput final : public KeyInputPort {
 public:
  // The connection opens on first use; `synthetic` outlives the port.
  explicit X11KeyInput(SyntheticKeys& synthetic) : synthetic_(synthetic) {}
  ~X11KeyInput() override;
  X11KeyInput(const X11KeyInput&) = delete;
  X11KeyInput& operator=(const X11KeyInput&) = delete;

  // Errors: the display could not be opened, the key has no key code on this
  // keyboard, or XTest refused the event.
  Result<> SendKey(VirtualKey key, bool keyUp) override;
  void ReleaseKey(VirtualKey key) override;
  bool IsKeyDown(VirtualKey key) override;

 private:
  Result<Display*> display();
  // A key code without keysyms, now typing `keysym`; 0 when none is free.
  KeyCode borrowCode(Display* d, KeySym keysym);

  SyntheticKeys& synthetic_;
  std::mutex mu_;
  DisplayPtr display_;
  std::vector<std::pair<KeyCode, KeySym>> borrowed_;
};

}  // namespace kv::platform::x11
