#pragma once
// A passive grab matches only the exact modifier state, so a chord is grabbed
// once for every combination of the lock modifiers (NumLock, CapsLock,
// ScrollLock) the keyboard has.

#include <X11/Xlib.h>

#include <vector>

#include "platform/types.h"

namespace kv::platform::x11 {

// Every combination of the lock modifiers, the empty one first.
std::vector<unsigned int> LockVariants(Display* display);

// The modifier bits of the chord flags (hotkey_mod).
unsigned int ModifierMask(uint32_t mods);

// The state bits of the chord modifiers only (locks and buttons dropped).
inline unsigned int ChordState(unsigned int state) {
  return state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
}

}  // namespace kv::platform::x11
