#pragma once
// Synthetic key events and the physical key state.

#include "base/error.h"
#include "platform/types.h"

namespace kv::platform {

class KeyInputPort {
 public:
  virtual ~KeyInputPort() = default;

  // Injects one key event into the system input stream, as one SendInput
  // call: the error carries the system's text, or "SendInput failed".
  virtual Result<> SendKey(VirtualKey key, bool keyUp) = 0;

  // A key-up that cannot fail visibly (keybd_event): used to let go of
  // modifiers the user may still hold.
  virtual void ReleaseKey(VirtualKey key) = 0;

  // Whether the key is physically down right now (async key state).
  virtual bool IsKeyDown(VirtualKey key) = 0;
};

}  // namespace kv::platform
