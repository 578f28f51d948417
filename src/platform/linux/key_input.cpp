#include "platform/linux/key_input.h"

#include <X11/Xutil.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

#include "platform/linux/key_codes.h"

namespace kv::platform::x11 {
namespace {

// The keysyms of one key code as the server has them now.
std::vector<KeySym> keysymsOf(Display* d, KeyCode code) {
  int perCode = 0;
  KeySym* syms = XGetKeyboardMapping(d, code, 1, &perCode);
  if (syms == nullptr) return {};
  std::vector<KeySym> out(syms, syms + perCode);
  XFree(syms);
  return out;
}

}  // namespace

X11KeyInput::~X11KeyInput() {
  if (!display_ || borrowed_.empty()) return;
  Display* d = display_.get();
  KeySym none = NoSymbol;
  for (auto [code, keysym] : borrowed_) {
    // A layout loaded meanwhile has remapped every code: leave it alone then.
    const std::vector<KeySym> now = keysymsOf(d, code);
    if (!now.empty() && now.front() == keysym) XChangeKeyboardMapping(d, code, 1, &none, 1);
    NoteBorrowedKeyCode(code, false);
  }
  XSync(d, False);
}

Result<Display*> X11KeyInput::display() {
  if (!display_) {
    auto opened = OpenDisplay();
    if (!opened) return Fail(opened.error());
    display_ = std::move(*opened);
  }
  return display_.get();
}

Result<> X11KeyInput::SendKey(VirtualKey key, bool keyUp) {
  std::lock_guard lock(mu_);
  auto d = display();
  if (!d) return Fail(d.error());
  auto codes = KeyCodesTyping(*d, key);
  KeyCode code = codes.empty() ? 0 : codes.front();
  if (code == 0) {
    if (auto keysym = KeysymOfVirtualKey(key)) code = borrowCode(*d, *keysym);
  }
  if (code == 0) return Fail(fmt::format("no key code for virtual key 0x{:02X}", key));
  if (!synthetic_.Send(*d, code, !keyUp)) return Fail("XTestFakeKeyEvent failed");
  return {};
}

KeyCode X11KeyInput::borrowCode(Display* d, KeySym keysym) {
  int min = 0;
  int max = 0;
  XDisplayKeycodes(d, &min, &max);
  int perCode = 0;
  KeySym* all = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &perCode);
  if (all == nullptr) return 0;
  KeyCode spare = 0;
  // From the top: the low codes are the keyboard's own keys.
  for (int code = max; code >= min && spare == 0; --code) {
    const KeySym* syms = all + static_cast<ptrdiff_t>(code - min) * perCode;
    if (std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; })) spare = static_cast<KeyCode>(code);
  }
  XFree(all);
  if (spare == 0) return 0;
  KeySym cases[2] = {NoSymbol, NoSymbol};
  XConvertCase(keysym, &cases[0], &cases[1]);
  XChangeKeyboardMapping(d, spare, 2, cases, 1);
  XSync(d, False);
  NoteBorrowedKeyCode(spare, true);
  borrowed_.emplace_back(spare, cases[0]);
  return spare;
}

void X11KeyInput::ReleaseKey(VirtualKey key) {
  std::lock_guard lock(mu_);
  auto d = display();
  if (!d) return;
  char keys[32] = {};
  XQueryKeymap(*d, keys);
  // Let go of every side that is down; a release of an idle key would reach
  // applications as a stray key-up.
  for (KeyCode code : KeyCodesOf(*d, key)) {
    if (keys[code / 8] & (1 << (code % 8))) synthetic_.Send(*d, code, false);
  }
}

bool X11KeyInput::IsKeyDown(VirtualKey key) {
  std::lock_guard lock(mu_);
  auto d = display();
  if (!d) return false;
  char keys[32] = {};
  XQueryKeymap(*d, keys);
  for (KeyCode code : KeyCodesOf(*d, key)) {
    if (keys[code / 8] & (1 << (code % 8))) return true;
  }
  return false;
}

}  // namespace kv::platform::x11
