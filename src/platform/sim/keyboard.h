#pragma once
// An in-memory keyboard on a SimDesktop. The user's presses (Press/Release)
// and the program's injected events (SendKey/ReleaseKey) take the same path:
// the key state changes, then the event reaches the foreground window. Every
// non-modifier key-down is recorded there as the chord the application saw
// ("Control+V", "Control+Shift+V"); Control+V with no other modifier pastes
// the clipboard's text into the window's text. Thread-safe.
//
// The sim has one key per modifier: the left/right codes (0xA0-0xA5) count as
// the generic Shift, Control and Alt, and both Win keys as one Win key.

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "platform/clipboard_port.h"
#include "platform/key_input_port.h"
#include "platform/sim/desktop.h"

namespace kv::platform::sim {

struct KeyEvent {
  VirtualKey key = 0;
  bool keyUp = false;
  bool injected = false;  // sent by a program, not pressed by the user

  bool operator==(const KeyEvent&) const = default;
};

class SimKeyboard final : public KeyInputPort {
 public:
  SimKeyboard(SimDesktop& desktop, ClipboardPort& clipboard);

  // --- The user's hands ---

  void Press(VirtualKey key);
  void Release(VirtualKey key);

  // --- Faults ---

  // Injected events of this key and direction fail with the error text: SendKey
  // returns it, ReleaseKey drops the event silently. An empty text clears it.
  void FailInjected(VirtualKey key, bool keyUp, std::string error);

  // --- What happened ---

  // Every event that went through, in order; failed injections are not here.
  std::vector<KeyEvent> Events() const;
  // The chords the window received, oldest first.
  std::vector<std::string> ChordsReceived(WindowId window) const;
  // What was pasted into the window.
  std::string TextOf(WindowId window) const;

  // --- KeyInputPort ---

  Result<> SendKey(VirtualKey key, bool keyUp) override;
  void ReleaseKey(VirtualKey key) override;
  bool IsKeyDown(VirtualKey key) override;

 private:
  struct Received {
    std::vector<std::string> chords;
    std::string text;
  };

  // The one way in for every key event. A keyboard hook would look at the
  // event here first and could swallow it before the key state changes.
  void process(const KeyEvent& event);

  SimDesktop& desktop_;
  ClipboardPort& clipboard_;

  mutable std::mutex mu_;
  std::set<VirtualKey> down_;
  std::map<std::pair<VirtualKey, bool>, std::string> failures_;
  std::vector<KeyEvent> events_;
  std::map<WindowId, Received> received_;
};

}  // namespace kv::platform::sim
