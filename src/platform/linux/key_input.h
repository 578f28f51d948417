#pragma once
// Synthetic key events through XTest on a connection of its own, and the
// physical key state from the server's key map.

#include <mutex>

#include "platform/key_input_port.h"
#include "platform/linux/synthetic_keys.h"
#include "platform/linux/x_display.h"

namespace kv::platform::x11 {

class X11KeyInput final : public KeyInputPort {
 public:
  // The connection opens on first use; `synthetic` outlives the port.
  explicit X11KeyInput(SyntheticKeys& synthetic) : synthetic_(synthetic) {}

  // Errors: the display could not be opened, the key has no key code on this
  // keyboard, or XTest refused the event.
  Result<> SendKey(VirtualKey key, bool keyUp) override;
  void ReleaseKey(VirtualKey key) override;
  bool IsKeyDown(VirtualKey key) override;

 private:
  Result<Display*> display();

  SyntheticKeys& synthetic_;
  std::mutex mu_;
  DisplayPtr display_;
};

}  // namespace kv::platform::x11
