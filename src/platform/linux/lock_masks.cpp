/*
 * Turns chord flags into X modifier bits and lists every lock-modifier state that a passive grab
 * must be repeated for. LockVariants asks the server, through maskOfKeysym, which modifier bit
 * NumLock and ScrollLock sit on. It adds CapsLock's fixed LockMask and expands the bits it found
 * into all their subsets.
 */
#include "platform/linux/lock_masks.h"

#include <X11/keysym.h>

#include "platform/hotkey_port.h"

namespace kv::platform::x11 {
namespace {

// The modifier bit a lock key is mapped to; 0 when it has none.
unsigned int maskOfKeysym(Display* display, KeySym keysym) {
  KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned int mask = 0;
  // The first modifier row that holds the keycode wins, and the outer loop stops as soon as a bit
  // is found.
  for (int mod = 0; mod < 8 && mask == 0; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[mod * map->max_keypermod + k] == code) {
        mask = 1u << mod;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

std::vector<unsigned int> LockVariants(Display* display) {
  std::vector<unsigned int> bits;
  for (unsigned int mask : {static_cast<unsigned int>(LockMask), maskOfKeysym(display, XK_Num_Lock),
                            maskOfKeysym(display, XK_Scroll_Lock)}) {
    if (mask != 0) bits.push_back(mask);
  }
  std::vector<unsigned int> variants;
  // With all three locks found, bits has three entries and the loop yields 2^3 = 8 states, with
  // subset 0 giving state 0 first.
  for (unsigned int subset = 0; subset < (1u << bits.size()); ++subset) {
    unsigned int state = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
      if (subset & (1u << i)) state |= bits[i];
    }
    variants.push_back(state);
  }
  return variants;
}

unsigned int ModifierMask(uint32_t mods) {
  unsigned int mask = 0;
  if (mods & hotkey_mod::kAlt) mask |= Mod1Mask;
  if (mods & hotkey_mod::kControl) mask |= ControlMask;
  if (mods & hotkey_mod::kShift) mask |= ShiftMask;
  if (mods & hotkey_mod::kWin) mask |= Mod4Mask;
  return mask;
}

}  // namespace kv::platform::x11
