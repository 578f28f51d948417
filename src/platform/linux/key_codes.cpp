#include "platform/linux/key_codes.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>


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

std::vector<KeyCode> KeyCodesOf(Display* display, VirtualKey key) {
  std::vector<KeyCode> codes;
  auto add = [&](KeySym keysym) {
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (code != 0) codes.push_back(code);
  };
  if (auto keysym = KeysymOfVirtualKey(key)) add(*keysym);
  if (auto right = rightHandOf(key)) add(*right);
  return codes;
}

VirtualKey VirtualKeyOfKeyCode(Display* display, KeyCode code) {
  return VirtualKeyOfKeysym(XkbKeycodeToKeysym(display, code, 0, 0));
}

}  // namespace kv::platform::x11
