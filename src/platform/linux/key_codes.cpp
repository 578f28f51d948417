#include "platform/linux/key_codes.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace kv::platform::x11 {
namespace {

struct KeyPair {
  VirtualKey vk;
  KeySym keysym;
};

// The specific left/right modifier codes come before the generic ones, so a
// keysym maps back to the code a Windows low-level hook reports.
constexpr KeyPair kNamedKeys[] = {
    {vk::kLeftShift, XK_Shift_L},     {vk::kRightShift, XK_Shift_R},     {vk::kLeftControl, XK_Control_L},
    {vk::kRightControl, XK_Control_R}, {vk::kLeftAlt, XK_Alt_L},          {vk::kRightAlt, XK_Alt_R},
    {vk::kRightAlt, XK_ISO_Level3_Shift}, {vk::kLeftWin, XK_Super_L},     {vk::kRightWin, XK_Super_R},
    {vk::kShift, XK_Shift_L},         {vk::kControl, XK_Control_L},      {vk::kAlt, XK_Alt_L},
    {0x08, XK_BackSpace},             {0x09, XK_Tab},                    {0x0C, XK_Clear},
    {0x0D, XK_Return},                {0x13, XK_Pause},                  {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},                {0x20, XK_space},                  {0x21, XK_Prior},
    {0x22, XK_Next},                  {0x23, XK_End},                    {0x24, XK_Home},
    {0x25, XK_Left},                  {0x26, XK_Up},                     {0x27, XK_Right},
    {0x28, XK_Down},                  {0x2C, XK_Print},                  {0x2D, XK_Insert},
    {0x2E, XK_Delete},                {0x5D, XK_Menu},                   {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},                {0x6D, XK_KP_Subtract},            {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},             {0x90, XK_Num_Lock},               {0x91, XK_Scroll_Lock},
    {0xBA, XK_semicolon},             {0xBB, XK_equal},                  {0xBC, XK_comma},
    {0xBD, XK_minus},                 {0xBE, XK_period},                 {0xBF, XK_slash},
    {0xC0, XK_grave},                 {0xDB, XK_bracketleft},            {0xDC, XK_backslash},
    {0xDD, XK_bracketright},          {0xDE, XK_apostrophe},
};

// Runs of consecutive codes: digits, letters, keypad digits, F1–F24.
struct KeyRun {
  VirtualKey firstVk;
  KeySym firstKeysym;
  int count;
};
constexpr KeyRun kRuns[] = {
    {0x30, XK_0, 10},
    {0x41, XK_a, 26},
    {0x60, XK_KP_0, 10},
    {0x70, XK_F1, 24},
};

// The keys whose virtual key is their place, by XKB key name on a US keyboard.
struct KeyPlace {
  VirtualKey vk;
  const char* name;
};
constexpr KeyPlace kPlaces[] = {
    {'A', "AC01"}, {'B', "AB05"}, {'C', "AB03"}, {'D', "AC03"}, {'E', "AD03"}, {'F', "AC04"}, {'G', "AC05"},
    {'H', "AC06"}, {'I', "AD08"}, {'J', "AC07"}, {'K', "AC08"}, {'L', "AC09"}, {'M', "AB07"}, {'N', "AB06"},
    {'O', "AD09"}, {'P', "AD10"}, {'Q', "AD01"}, {'R', "AD04"}, {'S', "AC02"}, {'T', "AD05"}, {'U', "AD07"},
    {'V', "AB04"}, {'W', "AD02"}, {'X', "AB02"}, {'Y', "AD06"}, {'Z', "AB01"}, {'1', "AE01"}, {'2', "AE02"},
    {'3', "AE03"}, {'4', "AE04"}, {'5', "AE05"}, {'6', "AE06"}, {'7', "AE07"}, {'8', "AE08"}, {'9', "AE09"},
    {'0', "AE10"}, {0xBD, "AE11"}, {0xBB, "AE12"}, {0xDB, "AD11"}, {0xDD, "AD12"}, {0xBA, "AC10"},
    {0xDE, "AC11"}, {0xC0, "TLDE"}, {0xDC, "BKSL"}, {0xBC, "AB08"}, {0xBE, "AB09"}, {0xBF, "AB10"},
};

struct KeyboardFree {
  void operator()(XkbDescPtr desc) const { XkbFreeKeyboard(desc, 0, True); }
};
using KeyboardPtr = std::unique_ptr<XkbDescRec, KeyboardFree>;

// The server's current key map (symbols, or key names), not Xlib's copy.
KeyboardPtr fetchKeyboard(Display* display, unsigned int what) {
  KeyboardPtr desc(XkbGetMap(display, what, XkbUseCoreKbd));
  if (desc && what == 0 && XkbGetNames(display, XkbKeyNamesMask, desc.get()) != Success) desc.reset();
  if (desc && what == 0 && (desc->names == nullptr || desc->names->keys == nullptr)) desc.reset();
  return desc;
}

KeyCode codeAtPlace(Display* display, VirtualKey key) {
  const KeyPlace* place = nullptr;
  for (const auto& p : kPlaces) {
    if (p.vk == key) place = &p;
  }
  if (place == nullptr) return 0;
  KeyboardPtr desc = fetchKeyboard(display, 0);
  if (!desc) return 0;
  for (int code = desc->min_key_code; code <= desc->max_key_code; ++code) {
    if (std::strncmp(desc->names->keys[code].name, place->name, XkbKeyNameLength) == 0) {
      return static_cast<KeyCode>(code);
    }
  }
  return 0;
}

VirtualKey virtualKeyAtPlace(Display* display, KeyCode code) {
  KeyboardPtr desc = fetchKeyboard(display, 0);
  if (!desc || code < desc->min_key_code || code > desc->max_key_code) return 0;
  for (const auto& place : kPlaces) {
    if (std::strncmp(desc->names->keys[code].name, place.name, XkbKeyNameLength) == 0) return place.vk;
  }
  return 0;
}

std::mutex borrowedMu;
std::set<KeyCode> borrowedCodes;

bool isBorrowed(KeyCode code) {
  std::lock_guard lock(borrowedMu);
  return borrowedCodes.contains(code);
}

// The lowest key code typing the keysym on its first two levels, earlier
// groups first; 0 when no group has it.
KeyCode codeTyping(XkbDescPtr desc, KeySym keysym, bool withBorrowed) {
  for (int group = 0; group < XkbNumKbdGroups; ++group) {
    for (int code = desc->min_key_code; code <= desc->max_key_code; ++code) {
      if (group >= XkbKeyNumGroups(desc, code)) continue;
      if (!withBorrowed && isBorrowed(static_cast<KeyCode>(code))) continue;
      const int width = XkbKeyGroupWidth(desc, code, group);
      for (int level = 0; level < width && level < 2; ++level) {
        if (XkbKeySymEntry(desc, code, level, group) == keysym) return static_cast<KeyCode>(code);
      }
    }
  }
  return 0;
}

// The other side of a generic modifier.
std::optional<KeySym> rightHandOf(VirtualKey key) {
  switch (key) {
    case vk::kShift: return XK_Shift_R;
    case vk::kControl: return XK_Control_R;
    case vk::kAlt: return XK_Alt_R;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<KeySym> KeysymOfVirtualKey(VirtualKey key) {
  for (const auto& run : kRuns) {
    if (key >= run.firstVk && key < run.firstVk + run.count) return run.firstKeysym + (key - run.firstVk);
  }
  for (const auto& pair : kNamedKeys) {
    if (pair.vk == key) return pair.keysym;
  }
  return std::nullopt;
}

VirtualKey VirtualKeyOfKeysym(KeySym keysym) {
  // Upper-case letters come from the shifted level.
  if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
  for (const auto& run : kRuns) {
    if (keysym >= run.firstKeysym && keysym < run.firstKeysym + static_cast<KeySym>(run.count)) {
      return static_cast<VirtualKey>(run.firstVk + (keysym - run.firstKeysym));
    }
  }
  for (const auto& pair : kNamedKeys) {
    if (pair.keysym == keysym) return pair.vk;
  }
  return 0;
}

namespace {

std::vector<KeyCode> codesTyping(Display* display, VirtualKey key, bool withBorrowed) {
  std::vector<KeyCode> codes;
  KeyboardPtr desc = fetchKeyboard(display, XkbKeySymsMask | XkbKeyTypesMask);
  if (!desc) return codes;
  auto add = [&](KeySym keysym) {
    if (KeyCode code = codeTyping(desc.get(), keysym, withBorrowed)) codes.push_back(code);
  };
  if (auto keysym = KeysymOfVirtualKey(key)) add(*keysym);
  if (auto right = rightHandOf(key)) add(*right);
  return codes;
}

}  // namespace

std::vector<KeyCode> KeyCodesTyping(Display* display, VirtualKey key) {
  return codesTyping(display, key, /*withBorrowed=*/true);
}

std::vector<KeyCode> KeyCodesOf(Display* display, VirtualKey key) {
  std::vector<KeyCode> codes = codesTyping(display, key, /*withBorrowed=*/false);
  if (codes.empty()) {
    if (KeyCode code = codeAtPlace(display, key)) codes.push_back(code);
  }
  return codes;
}

void NoteBorrowedKeyCode(KeyCode code, bool borrowed) {
  std::lock_guard lock(borrowedMu);
  if (borrowed) {
    borrowedCodes.insert(code);
  } else {
    borrowedCodes.erase(code);
  }
}

VirtualKey VirtualKeyOfKeyCode(Display* display, KeyCode code) {
  for (int group = 0; group < XkbNumKbdGroups; ++group) {
    if (VirtualKey key = VirtualKeyOfKeysym(XkbKeycodeToKeysym(display, code, group, 0))) return key;
  }
  return virtualKeyAtPlace(display, code);
}

}  // namespace kv::platform::x11
