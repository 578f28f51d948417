#pragma once
// A system-wide observer of every key event, on a thread of its own, that may
// swallow single events.
// Win32: SetWindowsHookExW(WH_KEYBOARD_LL) on a thread that runs a message
// loop; swallowing is returning 1 without CallNextHookEx; `injected` is
// LLKHF_INJECTED; IsKeyDown is GetAsyncKeyState & 0x8000. Interest is not
// needed there.
// X11 cannot take back one event, only grab a chord before it is pressed: the
// port observes keys without grabbing (XRecord or XInput2 raw events) and
// grabs Control+V / Super+V only while Interest says the procedure would take
// them. It asks Interest again whenever Control or Super goes down and after
// each InterestChanged. A grabbed event the procedure lets pass is replayed
// with XTest, marked as injected.

#include <functional>
#include <string_view>

#include "base/error.h"
#include "platform/types.h"

namespace kv::platform {

// An unassigned virtual-key code: injected between Win down and Win up, it
// keeps the Start menu from opening when Win is released.
inline constexpr VirtualKey kNoOpKey = 0xE8;

struct KeyEvent {
  VirtualKey key = 0;
  bool keyUp = false;
  bool injected = false;  // sent by a program, this one included

  bool operator==(const KeyEvent&) const = default;
};

// The chords the procedure would swallow if they were pressed now.
struct HookInterest {
  bool controlV = false;  // V while Control is held (other modifiers do not matter)
  bool winV = false;      // V while either Win key is held

  bool operator==(const HookInterest&) const = default;
};

class KeyboardHookPort {
 public:
  struct Handlers {
    // Every key event, on the hook thread, before any application sees it;
    // true swallows it. Must return quickly.
    std::function<bool(const KeyEvent&)> onKey;
    // May be called on any port thread at any time while installed.
    std::function<HookInterest()> interest;
    // Once per successful Install, on the hook thread, after Install has
    // returned: the hook is gone (after Remove, or its loop ended on its own).
    std::function<void()> onStopped;
  };

  virtual ~KeyboardHookPort() = default;

  // What the log calls this hook ("Windows LL hook").
  virtual std::string_view Name() const = 0;

  // Starts the hook thread and waits until the hook is in place. The error
  // carries the system's text. At most one hook at a time.
  virtual Result<> Install(Handlers handlers) = 0;

  // Asks the hook thread to remove the hook and end; does not wait for it.
  // Nothing happens when no hook is installed.
  virtual void Remove() = 0;

  // The answer of `interest` may have changed. Cheap, non-blocking, callable
  // from any thread, installed or not.
  virtual void InterestChanged() = 0;

  // Whether the key is down as the system sees it while the current event is
  // handled (the event itself not yet counted).
  virtual bool IsKeyDown(VirtualKey key) = 0;

  // Injects kNoOpKey down and up in one call; failures are ignored. The
  // injected events reach the procedure marked as injected.
  virtual void InjectNoOpKey() = 0;
};

}  // namespace kv::platform
