/*
 * Simulates hotkey registration and the low-level keyboard hook on top of SimKeyboard. SimHotkeys
 * installs onChord as the keyboard's chord handler for its whole lifetime. For each non-modifier
 * press it decides whether the chord is one of its live registrations or one held elsewhere; if
 * neither, the keyboard delivers the chord to the foreground window. SimKeyboardHook hands the
 * onKey procedure to the keyboard and keeps the other handlers, and Remove detaches it. Both
 * classes keep state under their own mutex and call the program's handlers unlocked.
 */
#include "platform/sim/hotkeys.h"

#include <algorithm>
#include <utility>

namespace kv::platform::sim {
namespace {

bool sameChord(const HotkeyChord& a, uint32_t mods, VirtualKey key) { return a.mods == mods && a.key == key; }

const HotkeyChord* findChord(const std::vector<HotkeyChord>& chords, uint32_t mods, VirtualKey key) {
  const auto it = std::ranges::find_if(chords, [&](const HotkeyChord& c) { return sameChord(c, mods, key); });
  // The returned pointer into the vector is used only while mu_ is still held.
  return it == chords.end() ? nullptr : &*it;
}

}  // namespace

SimHotkeys::SimHotkeys(SimKeyboard& keyboard) : keyboard_(keyboard) {
  // The lambda captures this, so the destructor must clear the handler.
  keyboard_.SetChordHandler([this](uint32_t mods, VirtualKey key, bool repeat) { return onChord(mods, key, repeat); });
}

SimHotkeys::~SimHotkeys() { keyboard_.SetChordHandler({}); }

void SimHotkeys::OwnElsewhere(uint32_t mods, VirtualKey key) {
  std::lock_guard lock(mu_);
  elsewhere_.push_back({0, mods, key});
}

void SimHotkeys::FailReplace(std::string error) {
  std::lock_guard lock(mu_);
  replaceError_ = std::move(error);
}

std::vector<HotkeyChord> SimHotkeys::Live() const {
  std::lock_guard lock(mu_);
  return live_;
}

std::vector<HotkeyChord> SimHotkeys::PressedElsewhere() const {
  std::lock_guard lock(mu_);
  return pressedElsewhere_;
}

Result<HotkeyReplaceResult> SimHotkeys::Replace(std::span<const HotkeyChord> chords) {
  std::lock_guard lock(mu_);
  // The failure comes before live_ is cleared, so the previous set stays registered.
  if (!replaceError_.empty()) return Fail(replaceError_);
  // The old set is dropped first, so its chords can be registered again, and a chord refused now
  // is not live afterwards.
  live_.clear();
  HotkeyReplaceResult result;
  for (const HotkeyChord& chord : chords) {
    // A chord registered twice in one set is refused like a foreign one.
    if (findChord(elsewhere_, chord.mods, chord.key) != nullptr || findChord(live_, chord.mods, chord.key) != nullptr) {
      result.failed.push_back({chord.id, std::string(kHotkeyAlreadyRegistered)});
      continue;
    }
    live_.push_back(chord);
    result.registered.push_back(chord.id);
  }
  return result;
}

void SimHotkeys::SetPressedHandler(PressedHandler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

bool SimHotkeys::onChord(uint32_t mods, VirtualKey key, bool repeat) {
  PressedHandler handler;
  HotkeyId id = 0;
  {
    std::lock_guard lock(mu_);
    if (const HotkeyChord* own = findChord(live_, mods, key)) {
      // An auto-repeat of an own chord is swallowed without firing; returning true also keeps it
      // from the foreground window.
      if (repeat) return true;
      handler = handler_;
      id = own->id;
    } else if (const HotkeyChord* foreign = findChord(elsewhere_, mods, key)) {
      // Only the first press is recorded; repeats are swallowed silently.
      if (!repeat) pressedElsewhere_.push_back(*foreign);
      return true;
    } else {
      // false lets the keyboard deliver the chord to the foreground window.
      return false;
    }
  }
  // The handler is copied under the lock and called after release, so it may call Replace or
  // SetPressedHandler.
  if (handler) handler(id);
  return true;
}

SimKeyboardHook::SimKeyboardHook(SimKeyboard& keyboard) : keyboard_(keyboard) {}

SimKeyboardHook::~SimKeyboardHook() {
  std::lock_guard lock(mu_);
  // Only an installed hook is detached; onStopped is not run on destruction.
  if (installed_) keyboard_.SetHook({});
}

void SimKeyboardHook::FailInstall(std::string error) {
  std::lock_guard lock(mu_);
  installError_ = std::move(error);
}

void SimKeyboardHook::EndHookThread() { Remove(); }

bool SimKeyboardHook::Installed() const {
  std::lock_guard lock(mu_);
  return installed_;
}

HookInterest SimKeyboardHook::Interest() {
  std::function<HookInterest()> interest;
  {
    std::lock_guard lock(mu_);
    if (!installed_) return {};
    interest = handlers_.interest;
  }
  return interest ? interest() : HookInterest{};
}

int SimKeyboardHook::InterestSignals() const {
  std::lock_guard lock(mu_);
  return interestSignals_;
}

Result<> SimKeyboardHook::Install(Handlers handlers) {
  std::lock_guard lock(mu_);
  if (!installError_.empty()) return Fail(installError_);
  // A second Install is refused and keeps the first handlers.
  if (installed_) return Fail("a keyboard hook is installed already");
  installed_ = true;
  handlers_ = std::move(handlers);
  // Only onKey goes to the keyboard; the other handlers stay here.
  keyboard_.SetHook(handlers_.onKey);
  return {};
}

void SimKeyboardHook::Remove() {
  std::function<void()> onStopped;
  {
    std::lock_guard lock(mu_);
    if (!installed_) return;
    installed_ = false;
    keyboard_.SetHook({});
    onStopped = std::move(handlers_.onStopped);
    // The state is cleared under the lock before onStopped runs, so onStopped sees the hook as
    // gone and may Install again.
    handlers_ = {};
  }
  if (onStopped) onStopped();
}

void SimKeyboardHook::InterestChanged() {
  std::lock_guard lock(mu_);
  ++interestSignals_;
}

bool SimKeyboardHook::IsKeyDown(VirtualKey key) { return keyboard_.IsKeyDown(key); }

void SimKeyboardHook::InjectNoOpKey() {
  (void)keyboard_.SendKey(kNoOpKey, false);
  (void)keyboard_.SendKey(kNoOpKey, true);
}

}  // namespace kv::platform::sim
