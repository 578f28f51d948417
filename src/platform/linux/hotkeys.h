#pragma once
// System-wide chords as passive grabs on the root window, owned by a
// registration thread with its own X connection, which also receives the
// presses. A chord is grabbed in every lock-modifier variant; a BadAccess on
// any of them means another client holds the chord ("already owned").

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <mutex>
#include <set>
#include <span>

#include "platform/hotkey_port.h"
#include "platform/linux/x_event_thread.h"

namespace kv::platform::x11 {

class X11Hotkeys final : public HotkeyPort {
 public:
  X11Hotkeys() = default;
  ~X11Hotkeys() override;
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  Result<HotkeyReplaceResult> Replace(std::span<const HotkeyChord> chords) override;
  void SetPressedHandler(PressedHandler handler) override;

 private:
  struct Grab {
    KeyCode code;
    unsigned int modifiers;
    bool operator<(const Grab& o) const { return std::tie(code, modifiers) < std::tie(o.code, o.modifiers); }
  };

  Result<> start();
  // On the registration thread.
  void ungrabAll();
  std::optional<std::string> grab(const HotkeyChord& chord);
  void handleEvents();

  XEventThread thread_;
  DisplayPtr display_;  // used on the registration thread only
  std::map<Grab, HotkeyId> live_;
  std::set<Grab> held_;  // chords down now: holding one fires it once
  std::mutex handlerMu_;
  PressedHandler handler_;
};

}  // namespace kv::platform::x11
