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

// The key codes that type the virtual key's keysym in some group of the
// current layout; both sides for the generic Shift/Control/Alt/Win codes.
// Read from the server, so a layout changed since the connection opened
// counts. Codes borrowed for typing count.
std::vector<KeyCode> KeyCodesTyping(Display* display, VirtualKey key);

// The keys a user presses for the virtual key: those typing it, or, where the
// layout has no Latin group (Russian, Greek), the key at its place on a US
// keyboard, as Windows' virtual keys do. Never a borrowed code.
std::vector<KeyCode> KeyCodesOf(Display* display, VirtualKey key);

// Marks a spare key code this process maps to a keysym for typing it (or
// gives back): no key of the keyboard, so never one to grab or watch.
void NoteBorrowedKeyCode(KeyCode code, bool borrowed);

// The virtual key of a key code: its keysym in the first group that gives a
// known one, else its place on a US keyboard; 0 when neither.
VirtualKey VirtualKeyOfKeyCode(Display* display, KeyCode code);

}  // namespace kv::platform::x11
