#include "platform/linux/key_input.h"

#include <fmt/format.h>

#include "platform/linux/key_codes.h"

namespace kv::platform::x11 {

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
  auto codes = KeyCodesOf(*d, key);
  if (codes.empty()) return Fail(fmt::format("no key code for virtual key 0x{:02X}", key));
  if (!synthetic_.Send(*d, codes.front(), !keyUp)) return Fail("XTestFakeKeyEvent failed");
  return {};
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
