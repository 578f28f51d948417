#pragma once
// The one mapping between the Windows virtual-key codes the portable code
// speaks and X keysyms, plus the key codes of the connected keyboard.

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "platform/types.h"

namespace kv::platform::x11 {

// The keysym that types the virtual key (left-hand side for the generic
// modifiers); nothing for a code without an X counterpart.
std::optional<KeySym> KeysymOfVirtualKey(VirtualKey key);

// The virtual key of a keysym, left/right modifiers as the distinct codes a
// low-level hook reports; 0 when unknown.
VirtualKey VirtualKeyOfKeysym(KeySym keysym);

// The key codes that produce the virtual key on this keyboard; both sides for
// the generic Shift/Control/Alt/Win codes.
std::vector<KeyCode> KeyCodesOf(Display* display, VirtualKey key);

// The virtual key of a key code as the keyboard is mapped (first level).
VirtualKey VirtualKeyOfKeyCode(Display* display, KeyCode code);

}  // namespace kv::platform::x11
