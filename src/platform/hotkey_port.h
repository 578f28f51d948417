#pragma once
// System-wide key chords, registered on a thread that belongs to the port.
// Win32: RegisterHotKey/UnregisterHotKey without a window on one thread with a
// message queue, which also receives WM_HOTKEY; every flag gets MOD_NOREPEAT.
// X11: XGrabKey on the root window for every NumLock/CapsLock variant; a
// BadAccess is the "already owned" failure.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/types.h"

namespace kv::platform {

// Identifies one chord of the registered set; chosen by the caller.
using HotkeyId = uint16_t;

// Modifier flags of a chord, with the values of RegisterHotKey.
namespace hotkey_mod {
inline constexpr uint32_t kAlt = 0x0001;
inline constexpr uint32_t kControl = 0x0002;
inline constexpr uint32_t kShift = 0x0004;
inline constexpr uint32_t kWin = 0x0008;
}  // namespace hotkey_mod

struct HotkeyChord {
  HotkeyId id = 0;
  uint32_t mods = 0;  // OR of hotkey_mod flags
  VirtualKey key = 0;

  bool operator==(const HotkeyChord&) const = default;
};

struct HotkeyFailure {
  HotkeyId id = 0;
  std::string message;  // the system's text for the refused registration

  bool operator==(const HotkeyFailure&) const = default;
};

// Both lists follow the order of the request.
struct HotkeyReplaceResult {
  std::vector<HotkeyId> registered;
  std::vector<HotkeyFailure> failed;
};

class HotkeyPort {
 public:
  // Runs on the registration thread; must return quickly and must not call
  // back into the port.
  using PressedHandler = std::function<void(HotkeyId)>;

  virtual ~HotkeyPort() = default;

  // Unregisters every live chord, then registers `chords` in order, all on the
  // registration thread (started on first use), and waits for its answer. The
  // chords that registered become the live set; an empty span unregisters
  // everything. The error means the thread could not be asked at all (Win32:
  // "PostThreadMessage: <system text>"); the live set is then unchanged.
  virtual Result<HotkeyReplaceResult> Replace(std::span<const HotkeyChord> chords) = 0;

  // Called with the id of a live chord each time it is pressed; holding the
  // chord down fires it once. An empty handler drops presses.
  virtual void SetPressedHandler(PressedHandler handler) = 0;
};

}  // namespace kv::platform
