#include "platform/linux/hotkeys.h"

#include <X11/XKBlib.h>
#include <fmt/format.h>

#include "platform/linux/key_codes.h"
#include "platform/linux/lock_masks.h"

namespace kv::platform::x11 {

X11Hotkeys::~X11Hotkeys() {
  thread_.Stop([this] {
    ungrabAll();
    display_.reset();
  });
}

Result<> X11Hotkeys::start() {
  if (thread_.Running()) return {};
  return thread_.Start(
      [this]() -> Result<std::vector<int>> {
        auto opened = OpenDisplay();
        if (!opened) return Fail(opened.error());
        display_ = std::move(*opened);
        // Without detectable auto-repeat a held key would arrive as
        // release/press pairs and fire again and again.
        XkbSetDetectableAutoRepeat(display_.get(), True, nullptr);
        return std::vector<int>{ConnectionNumber(display_.get())};
      },
      [this] { handleEvents(); });
}

void X11Hotkeys::ungrabAll() {
  Display* d = display_.get();
  XErrorTrap trap(d);
  for (const auto& [grab, id] : live_) XUngrabKey(d, grab.code, grab.modifiers, DefaultRootWindow(d));
  live_.clear();
  held_.clear();
}

std::optional<std::string> X11Hotkeys::grab(const HotkeyChord& chord) {
  Display* d = display_.get();
  auto codes = KeyCodesOf(d, chord.key);
  if (codes.empty()) return fmt::format("no key code for virtual key 0x{:02X}", chord.key);
  Window root = DefaultRootWindow(d);
  unsigned int modifiers = ModifierMask(chord.mods);
  std::vector<Grab> grabs;
  for (unsigned int variant : LockVariants(d)) grabs.push_back({codes.front(), modifiers | variant});
  XErrorTrap trap(d);
  for (const auto& g : grabs) XGrabKey(d, g.code, g.modifiers, root, False, GrabModeAsync, GrabModeAsync);
  if (trap.Sync() != 0) {
    std::string text = trap.Text();
    // Release the variants that did register: the chord is all or nothing.
    for (const auto& g : grabs) XUngrabKey(d, g.code, g.modifiers, root);
    trap.Sync();
    return text;
  }
  for (const auto& g : grabs) live_[g] = chord.id;
  return std::nullopt;
}

Result<HotkeyReplaceResult> X11Hotkeys::Replace(std::span<const HotkeyChord> chords) {
  if (auto started = start(); !started) return Fail(started.error());
  HotkeyReplaceResult result;
  bool ran = thread_.Run([&] {
    ungrabAll();
    for (const auto& chord : chords) {
      if (auto failure = grab(chord)) {
        result.failed.push_back({chord.id, *failure});
      } else {
        result.registered.push_back(chord.id);
      }
    }
  });
  if (!ran) return Fail("the hotkey thread is not running");
  return result;
}

void X11Hotkeys::SetPressedHandler(PressedHandler handler) {
  std::lock_guard lock(handlerMu_);
  handler_ = std::move(handler);
}

void X11Hotkeys::handleEvents() {
  Display* d = display_.get();
  if (d == nullptr) return;  // closed by the last job before the loop ends
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    Grab key{static_cast<KeyCode>(event.xkey.keycode), ChordState(event.xkey.state)};
    if (event.type == KeyRelease) {
      // The modifiers may already be up: any release of the key ends the hold.
      std::erase_if(held_, [&](const Grab& g) { return g.code == key.code; });
      continue;
    }
    std::optional<HotkeyId> id;
    for (const auto& [grab, grabId] : live_) {
      if (grab.code == key.code && ChordState(grab.modifiers) == key.modifiers) id = grabId;
    }
    if (!id || !held_.insert(key).second) continue;
    PressedHandler handler;
    {
      std::lock_guard lock(handlerMu_);
      handler = handler_;
    }
    if (handler) handler(*id);
  }
}

}  // namespace kv::platform::x11
