#pragma once
// An in-memory keyboard on a SimDesktop. The user's presses (Press/Release)
// and the program's injected events (SendKey/ReleaseKey) take the same path,
// one event at a time:
// 1. the installed keyboard hook sees the event first and may swallow it;
// 2. the key state changes;
// 3. a key-down that matches a registered chord goes to the hotkey system;
// 4. otherwise it reaches the foreground window. Every non-modifier key-down
//    is recorded there as the chord the application saw ("Control+V",
//    "Control+Shift+V"); Control+V with no other modifier pastes the
//    clipboard's text into the window's text. kNoOpKey reaches no window.
// Win pressed and released with no other key event in between opens the
// Start menu, as on Windows. Thread-safe.
//
// The sim has one key per modifier: the left/right codes (0xA0-0xA5) count as
// the generic Shift, Control and Alt, and both Win keys as one Win key. The
// hook still sees the code that was pressed.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clipboard_port.h"
#include "platform/key_input_port.h"
#include "platform/keyboard_hook_port.h"
#include "platform/sim/desktop.h"

namespace kv::platform::sim {

// The events the keyboard records are the ones its hook sees.
using platform::KeyEvent;

class SimKeyboard final : public KeyInputPort {
 public:
  // The installed hook procedure; true swallows the event.
  using HookProcedure = std::function<bool(const KeyEvent&)>;
  // A non-modifier key-down that reached the system, with the held modifiers
  // as hotkey_mod flags and whether it repeats a key already down; true when
  // a registered chord took it.
  using ChordHandler = std::function<bool(uint32_t mods, VirtualKey key, bool repeat)>;

  SimKeyboard(SimDesktop& desktop, ClipboardPort& clipboard);

  // --- The user's hands ---

  // Pressing a key that is already down is an auto-repeat.
  void Press(VirtualKey key);
  void Release(VirtualKey key);

  // --- Faults ---

  // Injected events of this key and direction fail with the error text: SendKey
  // returns it, ReleaseKey drops the event silently. An empty text clears it.
  void FailInjected(VirtualKey key, bool keyUp, std::string error);

  // --- Wiring of the simulated hook and hotkeys (empty removes) ---

  void SetHook(HookProcedure hook);
  void SetChordHandler(ChordHandler handler);

  // --- What happened ---

  // Every event that got past the hook, in order; failed injections are not here.
  std::vector<KeyEvent> Events() const;
  // The events the hook swallowed, in order.
  std::vector<KeyEvent> Swallowed() const;
  // The chords the window received, oldest first.
  std::vector<std::string> ChordsReceived(WindowId window) const;
  // What was pasted into the window.
  std::string TextOf(WindowId window) const;
  int StartMenuOpens() const;

  // --- KeyInputPort ---

  // An event injected from inside the hook procedure is handled after the
  // current event, as SendInput queues it; otherwise before SendKey returns.
  Result<> SendKey(VirtualKey key, bool keyUp) override;
  void ReleaseKey(VirtualKey key) override;
  bool IsKeyDown(VirtualKey key) override;

 private:
  struct Received {
    std::vector<std::string> chords;
    std::string text;
  };

  // The one way in for every key event: serialises the input stream.
  void process(const KeyEvent& event);
  void deliver(const KeyEvent& event);
  void trackStartMenuLocked(VirtualKey key, bool keyUp);

  SimDesktop& desktop_;
  ClipboardPort& clipboard_;

  std::mutex inputMu_;                       // held while an event makes its way
  std::atomic<std::thread::id> inputThread_;  // the thread holding inputMu_

  mutable std::mutex mu_;
  HookProcedure hook_;
  ChordHandler chordHandler_;
  std::deque<KeyEvent> deferred_;  // injected by the hook procedure
  std::set<VirtualKey> down_;
  bool winAlone_ = false;  // Win is down and no other key event followed
  int startMenuOpens_ = 0;
  std::map<std::pair<VirtualKey, bool>, std::string> failures_;
  std::vector<KeyEvent> events_;
  std::vector<KeyEvent> swallowed_;
  std::map<WindowId, Received> received_;
};

}  // namespace kv::platform::sim
