#pragma once
// The keyboard hook's state and procedure. Three features that registered
// chords cannot provide live here, each switched inside the hook while it
// stays installed:
// - queue paste: the V key-down of a Control+V (Control alone: Control+Shift+V
//   and the like are other shortcuts) is swallowed and the queue head pasted
//   while the manager's queue predicate says so and the paste sequence has
//   not switched it off (SuppressCmdV); a key-down is swallowed only when a
//   paste was started for it;
// - Win+V takeover: Win+V toggles the panel once per press of V, its V key-up
//   is swallowed, and a no-op key keeps the Start menu closed;
// - double tap: every key event feeds the manager's double-tap tracker.
// Only the V key-down (and the V key-up of a taken Win+V) is ever swallowed;
// injected events are never looked at.
//
// One per process, owned by whoever wires the application: the shortcut
// manager installs and removes the hook, the paste sequence switches
// SuppressCmdV. It must outlive every installed hook.
//
// Lock order: the manager's lock before hookMu_; the procedure holds hookMu_
// only to read or change the state, never while it calls the manager.

#include <atomic>
#include <mutex>

#include "base/error.h"
#include "hotkey/binding.h"
#include "platform/keyboard_hook_port.h"

namespace kv::hotkey {

// What the hook needs from the shortcut manager whose features it serves.
// Called on the hook thread without hook locks held; each call is short and
// starts actions as tasks rather than running them.
class HookClient {
 public:
  virtual void handleDoubleTapModifierDown(DoubleTapKind kind) = 0;
  virtual void handleDoubleTapModifierUp(DoubleTapKind kind) = 0;
  virtual void handleDoubleTapOtherKey() = 0;
  // The queue is on and holds an entry.
  virtual bool queuePasteWanted() = 0;
  // Starts the queue paste; false when none started (the key then passes).
  virtual bool handlePasteQueueHead() = 0;
  virtual void fireTogglePanel() = 0;
  // The hook installed while this client was the hook's manager is gone.
  virtual void markHookStopped() = 0;

 protected:
  ~HookClient() = default;
};

class KeyboardHook {
 public:
  explicit KeyboardHook(platform::KeyboardHookPort& port) : port_(port) {}
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

  // The paste sequence's switch: while on, Control+V passes to the
  // application instead of pasting the queue head. Lock-free; off at start.
  void SuppressCmdV(bool on);
  bool cmdVSuppressed() const { return cmdVSuppressed_.load(); }
  // The queue predicate may answer otherwise now: a port that takes the
  // chord ahead of time (an X11 grab) asks again at once instead of at the
  // next Control press, which a quick Control+V would beat.
  void QueueWishChanged() { port_.InterestChanged(); }

  // Makes `client` the hook's manager and installs the hook unless one is
  // installed or being installed. Error: "hotkey: failed to install keyboard hook".
  Result<> startQueueIntercept(HookClient& client);
  // Drops the manager (from now on every event passes) and asks the hook to
  // end; does not wait for it.
  void stopQueueIntercept();
  // Switches the Win+V takeover; a client also becomes the hook's manager.
  void setWinVEnabled(bool on, HookClient* client);

  bool installed() const;
  // The client is going away: the hook stops using it.
  void forget(const HookClient& client);

 private:
  bool lowLevelKeyboardProc(const platform::KeyEvent& event);
  void feedDoubleTap(HookClient* manager, const platform::KeyEvent& event);
  bool handleV(const platform::KeyEvent& event);
  bool controlAloneHeld();
  platform::HookInterest interest();
  void onHookStopped();
  void suppressStartMenu() { port_.InjectNoOpKey(); }

  platform::KeyboardHookPort& port_;

  mutable std::mutex hookMu_;
  bool installed_ = false;
  bool starting_ = false;
  HookClient* manager_ = nullptr;       // none: every event passes
  HookClient* installedFor_ = nullptr;  // manager when the hook went in; told when it stops
  bool winVEnabled_ = false;
  bool winVLatched_ = false;  // a Win+V key-down was taken; its V repeats and key-up are swallowed

  std::atomic<bool> cmdVSuppressed_{false};
};

}  // namespace kv::hotkey
