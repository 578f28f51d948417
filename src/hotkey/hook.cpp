#include "hotkey/hook.h"

#include <utility>

#include "applog/applog.h"
#include "hotkey/double_tap.h"

namespace kv::hotkey {

namespace vk = platform::vk;

void KeyboardHook::SuppressCmdV(bool on) {
  cmdVSuppressed_.store(on);
  port_.InterestChanged();
}

Result<> KeyboardHook::startQueueIntercept(HookClient& client) {
  {
    std::lock_guard lock(hookMu_);
    manager_ = &client;
    if (installed_ || starting_) return {};  // running, or on its way
    starting_ = true;
  }
  const Result<> done = port_.Install({
      .onKey = [this](const platform::KeyEvent& event) { return lowLevelKeyboardProc(event); },
      .interest = [this] { return interest(); },
      .onStopped = [this] { onHookStopped(); },
  });
  {
    std::lock_guard lock(hookMu_);
    starting_ = false;
    if (done) {
      installed_ = true;
      installedFor_ = manager_;
    }
  }
  // The system's reason stays with the port; callers retry later.
  if (!done) return Fail("hotkey: failed to install keyboard hook");
  applog::Log("hotkey: {} started (Ctrl+V queue / optional Win+V / double-tap)", port_.Name());
  return {};
}

void KeyboardHook::stopQueueIntercept() {
  bool installed = false;
  {
    std::lock_guard lock(hookMu_);
    manager_ = nullptr;
    installed = installed_;
  }
  port_.InterestChanged();
  if (installed) port_.Remove();
}

void KeyboardHook::setWinVEnabled(bool on, HookClient* client) {
  {
    std::lock_guard lock(hookMu_);
    winVEnabled_ = on;
    if (client != nullptr) manager_ = client;
  }
  applog::Log("hotkey: Win+V takeover enabled={}", on);
  port_.InterestChanged();
}

bool KeyboardHook::installed() const {
  std::lock_guard lock(hookMu_);
  return installed_;
}

void KeyboardHook::forget(const HookClient& client) {
  std::lock_guard lock(hookMu_);
  if (manager_ == &client) manager_ = nullptr;
  if (installedFor_ == &client) installedFor_ = nullptr;
}

void KeyboardHook::onHookStopped() {
  HookClient* owner = nullptr;
  {
    std::lock_guard lock(hookMu_);
    installed_ = false;
    winVLatched_ = false;
    owner = std::exchange(installedFor_, nullptr);
  }
  applog::Log("hotkey: {} stopped", port_.Name());
  if (owner != nullptr) owner->markHookStopped();
}

bool KeyboardHook::lowLevelKeyboardProc(const platform::KeyEvent& event) {
  // Synthetic input, the program's own Control+V and no-op key included, is
  // never examined.
  if (event.injected) return false;
  HookClient* manager = nullptr;
  {
    std::lock_guard lock(hookMu_);
    manager = manager_;
  }
  if (manager != nullptr) feedDoubleTap(manager, event);
  return event.key == vk::kV && handleV(event);
}

// Never swallows: the modifiers always reach the application.
void KeyboardHook::feedDoubleTap(HookClient* manager, const platform::KeyEvent& event) {
  const DoubleTapKind kind = winVKToDoubleTap(event.key);
  if (kind == DoubleTapKind::None) {
    if (!event.keyUp) manager->handleDoubleTapOtherKey();
  } else if (event.keyUp) {
    manager->handleDoubleTapModifierUp(kind);
  } else {
    manager->handleDoubleTapModifierDown(kind);
  }
}

bool KeyboardHook::handleV(const platform::KeyEvent& event) {
  HookClient* manager = nullptr;
  bool winV = false;
  {
    std::lock_guard lock(hookMu_);
    if (event.keyUp) return std::exchange(winVLatched_, false);
    manager = manager_;
    winV = winVEnabled_;
  }
  // The Win test comes first: Win+Control+V is the takeover, not a queue paste.
  if (winV && (port_.IsKeyDown(vk::kLeftWin) || port_.IsKeyDown(vk::kRightWin))) {
    bool latched = false;
    {
      std::lock_guard lock(hookMu_);
      latched = std::exchange(winVLatched_, true);
    }
    if (latched) return true;  // V repeating while Win is held toggles once
    suppressStartMenu();
    if (manager != nullptr) manager->fireTogglePanel();
    return true;
  }
  if (manager == nullptr || cmdVSuppressed() || !controlAloneHeld()) return false;
  if (!manager->queuePasteWanted()) return false;
  // Swallowed only for a paste that really started: a key taken for nothing
  // would be a lost paste.
  return manager->handlePasteQueueHead();
}

// Control+Shift+V, Control+Alt+V and the like are other shortcuts (the plain
// paste by default), never the queue's Control+V.
bool KeyboardHook::controlAloneHeld() {
  return port_.IsKeyDown(vk::kControl) && !port_.IsKeyDown(vk::kShift) && !port_.IsKeyDown(vk::kAlt) &&
         !port_.IsKeyDown(vk::kLeftWin) && !port_.IsKeyDown(vk::kRightWin);
}

platform::HookInterest KeyboardHook::interest() {
  HookClient* manager = nullptr;
  bool winV = false;
  {
    std::lock_guard lock(hookMu_);
    manager = manager_;
    winV = winVEnabled_;
  }
  return {.controlV = manager != nullptr && !cmdVSuppressed() && manager->queuePasteWanted(), .winV = winV};
}

}  // namespace kv::hotkey
