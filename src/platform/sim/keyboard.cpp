/*
 * Simulates keyboard input. Every key event, pressed by a test or injected by the program, passes
 * through process, which lets one thread deliver at a time and queues events that handlers raise
 * during delivery. deliver offers each event to the hook first and then updates the held keys. It
 * passes each non-modifier press, with the held modifiers, to the chord handler; unclaimed presses
 * are recorded as chord text, plus any Ctrl+V paste text, against the foreground window. Left and
 * right modifiers fold into one key each, and Win pressed and released alone counts as a Start
 * menu opening.
 */
#include "platform/sim/keyboard.h"

#include <array>
#include <cstdio>

#include "platform/hotkey_port.h"

namespace kv::platform::sim {
namespace {

constexpr VirtualKey kWin = vk::kLeftWin;

// The fold lets held-key tracking, chord flags and IsKeyDown treat both sides as one key; right
// Win folds onto kWin.
VirtualKey canonical(VirtualKey key) {
  switch (key) {
    case vk::kLeftShift:
    case vk::kRightShift:
      return vk::kShift;
    case vk::kLeftControl:
    case vk::kRightControl:
      return vk::kControl;
    case vk::kLeftAlt:
    case vk::kRightAlt:
      return vk::kAlt;
    case vk::kRightWin:
      return kWin;
    default:
      return key;
  }
}

struct Modifier {
  VirtualKey key;
  const char* name;
  uint32_t flag;
};

// In the order chords are written.
constexpr std::array<Modifier, 4> kModifiers{{
    {vk::kControl, "Control", hotkey_mod::kControl},
    {vk::kAlt, "Alt", hotkey_mod::kAlt},
    {vk::kShift, "Shift", hotkey_mod::kShift},
    {kWin, "Win", hotkey_mod::kWin},
}};

bool isModifier(VirtualKey key) {
  for (const Modifier& m : kModifiers) {
    if (m.key == key) return true;
  }
  return false;
}

std::string keyName(VirtualKey key) {
  // Letters and digits print as themselves and other codes as hex, e.g. code 13 prints as 0x0D.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(key));
  return hex;
}

std::string chordText(const std::set<VirtualKey>& down, VirtualKey key) {
  std::string out;
  // Modifiers are written in kModifiers order, not press order: holding Shift, then Control, then
  // pressing A gives Control+Shift+A.
  for (const Modifier& m : kModifiers) {
    if (down.contains(m.key)) {
      out += m.name;
      out += '+';
    }
  }
  return out + keyName(key);
}

uint32_t modsOf(const std::set<VirtualKey>& down) {
  uint32_t mods = 0;
  for (const Modifier& m : kModifiers) {
    if (down.contains(m.key)) mods |= m.flag;
  }
  return mods;
}

}  // namespace

SimKeyboard::SimKeyboard(SimDesktop& desktop, ClipboardPort& clipboard) : desktop_(desktop), clipboard_(clipboard) {}

void SimKeyboard::Press(VirtualKey key) { process({key, false, false}); }

void SimKeyboard::Release(VirtualKey key) { process({key, true, false}); }

void SimKeyboard::FailInjected(VirtualKey key, bool keyUp, std::string error) {
  std::lock_guard lock(mu_);
  // An empty error clears the fault for that key and direction.
  if (error.empty()) {
    failures_.erase({key, keyUp});
  } else {
    failures_[{key, keyUp}] = std::move(error);
  }
}

void SimKeyboard::SetHook(HookProcedure hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

void SimKeyboard::SetChordHandler(ChordHandler handler) {
  std::lock_guard lock(mu_);
  chordHandler_ = std::move(handler);
}

std::vector<KeyEvent> SimKeyboard::Events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<KeyEvent> SimKeyboard::Swallowed() const {
  std::lock_guard lock(mu_);
  return swallowed_;
}

std::vector<std::string> SimKeyboard::ChordsReceived(WindowId window) const {
  std::lock_guard lock(mu_);
  const auto it = received_.find(window);
  return it == received_.end() ? std::vector<std::string>{} : it->second.chords;
}

std::string SimKeyboard::TextOf(WindowId window) const {
  std::lock_guard lock(mu_);
  const auto it = received_.find(window);
  return it == received_.end() ? std::string{} : it->second.text;
}

int SimKeyboard::StartMenuOpens() const {
  std::lock_guard lock(mu_);
  return startMenuOpens_;
}

Result<> SimKeyboard::SendKey(VirtualKey key, bool keyUp) {
  {
    std::lock_guard lock(mu_);
    // A failing injection returns before the event reaches the hook, the held keys or any window.
    if (const auto it = failures_.find({key, keyUp}); it != failures_.end()) return Fail(it->second);
  }
  process({key, keyUp, true});
  return {};
}

void SimKeyboard::ReleaseKey(VirtualKey key) {
  {
    std::lock_guard lock(mu_);
    // ReleaseKey has no result, so a release with a fault set is dropped silently; a fault on the
    // press does not affect it.
    if (failures_.contains({key, true})) return;
  }
  process({key, true, true});
}

bool SimKeyboard::IsKeyDown(VirtualKey key) {
  std::lock_guard lock(mu_);
  return down_.contains(canonical(key));
}

void SimKeyboard::process(const KeyEvent& event) {
  // When a hook or chord handler sends a key from inside delivery on the same thread, the event is
  // queued. This keeps events in order and avoids locking inputMu_ twice.
  if (inputThread_.load() == std::this_thread::get_id()) {
    std::lock_guard lock(mu_);
    deferred_.push_back(event);
    return;
  }
  // inputMu_ makes other threads wait until the current delivery and everything queued behind it
  // are done.
  std::lock_guard input(inputMu_);
  inputThread_.store(std::this_thread::get_id());
  deliver(event);
  // The loop drains events queued during delivery, including ones queued while these run.
  for (;;) {
    KeyEvent next;
    {
      std::lock_guard lock(mu_);
      if (deferred_.empty()) break;
      next = deferred_.front();
      deferred_.pop_front();
    }
    deliver(next);
  }
  inputThread_.store(std::thread::id());
}

// The hook, the chord handler, the desktop and the clipboard are called
// without the lock held.
void SimKeyboard::deliver(const KeyEvent& event) {
  HookProcedure hook;
  {
    std::lock_guard lock(mu_);
    hook = hook_;
  }
  // A hook returning true swallows the event: held-key state, chords and windows never see it, so
  // a swallowed key-up leaves the key counted as down.
  if (hook && hook(event)) {
    std::lock_guard lock(mu_);
    swallowed_.push_back(event);
    return;
  }

  const WindowId target = desktop_.ForegroundWindow();
  const VirtualKey key = canonical(event.key);
  ChordHandler chords;
  uint32_t mods = 0;
  bool repeat = false;
  std::string chord;
  bool pastes = false;
  {
    std::lock_guard lock(mu_);
    events_.push_back(event);
    trackStartMenuLocked(key, event.keyUp);
    if (event.keyUp) {
      down_.erase(key);
      return;
    }
    // insert fails for a key already down, which marks the press as an auto-repeat.
    repeat = !down_.insert(key).second;
    // Modifiers and kNoOpKey only change held-key state; they never form chords or reach a window.
    if (isModifier(key) || key == kNoOpKey) return;
    chords = chordHandler_;
    mods = modsOf(down_);
    chord = chordText(down_, key);
    // Only Control alone with V pastes; Control+Shift+V is recorded as a chord without text.
    pastes = mods == hotkey_mod::kControl && key == vk::kV;
  }
  // A chord claimed by the hotkey system goes no further; an unclaimed one is dropped when nothing
  // has the foreground.
  if (chords && chords(mods, key, repeat)) return;
  if (target == 0) return;
  // The clipboard is read without mu_ held, and the read counts in the clipboard's own read tally.
  const std::string text = pastes ? clipboard_.ReadText() : std::string();
  std::lock_guard lock(mu_);
  // An entry is created on the first delivery to a window and kept after the window closes.
  Received& received = received_[target];
  received.chords.push_back(std::move(chord));
  received.text += text;
}

// E.g. Win down, Win up gives one opening; Win down, R down, Win up gives none. The check runs
// before down_ changes, so a repeated Win press keeps the flag. Any other key, up or down and
// including kNoOpKey, clears it.
void SimKeyboard::trackStartMenuLocked(VirtualKey key, bool keyUp) {
  if (key != kWin) {
    winAlone_ = false;
  } else if (!keyUp) {
    if (!down_.contains(kWin)) winAlone_ = true;
  } else if (winAlone_) {
    winAlone_ = false;
    ++startMenuOpens_;
  }
}

}  // namespace kv::platform::sim
