#pragma once
// The shortcut Manager: owns the three bindings (panel toggle, plain paste,
// paste previous) and makes them work system-wide. Chords are registered
// through the hotkey port, whose registration thread replaces the whole set
// at once; a double-tap toggle goes to the keyboard hook's tracker instead.
// Every action is started as a task of its own, never run on the thread that
// detected it, and never while a lock is held.
//
// Lock order: mu_, then the hook's lock, the tracker's lock and the queue's
// lock (reached through the queue predicate). mu_ is held across a whole
// apply, the wait for the registration thread included.
//
// Shut the task runner down before destroying a manager: its tasks use it.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/task_runner.h"
#include "hotkey/double_tap.h"
#include "hotkey/hook.h"
#include "i18n/texts.h"
#include "platform/hotkey_port.h"

namespace kv::hotkey {

// How long after the last Resume the stored bindings are registered again.
inline constexpr std::chrono::milliseconds kResumeDelay{160};

class Manager final : private HookClient {
 public:
  using Callback = std::function<void()>;
  using Predicate = std::function<bool()>;

  // Inactive, not suspended, default bindings, Win+V takeover off.
  Manager(TaskRunner& runner, platform::HotkeyPort& port, KeyboardHook& hook, Callback onTogglePanel);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  void SetOnPasteQueueHead(Callback callback);
  void SetOnPastePlain(Callback callback);
  void SetOnPastePrevious(Callback callback);
  // True when the queue is on and holds an entry; asked by the hook.
  void SetQueuePasteOK(Predicate predicate);

  // Installs the keyboard hook and, unless suspended, applies the bindings.
  // A failed apply does not fail the start (see LastApplyError).
  Result<> EnsureStarted();
  Result<> Start() { return EnsureStarted(); }

  // Stores the bindings (normalised) and, unless suspended, replaces every
  // registration with them; the error lists every binding that failed.
  Result<> SetHotkeys(std::string_view toggle, std::string_view plainPaste, std::string_view pastePrevious,
                      bool winV);
  // The interface language of the actions' labels in later failure texts.
  void SetLanguage(std::string_view language);

  // Nestable pause of every shortcut (while the settings view records one).
  // The last Resume re-registers kResumeDelay later unless suspended again.
  void Suspend();
  void Resume();

  bool Active() const;
  // Whether every configured shortcut is in place (always true while suspended).
  bool ShortcutsReady() const;
  // The failures of the last apply joined with "; "; empty when all went well.
  std::string LastApplyError() const;

  // Unregisters everything and removes the keyboard hook.
  void Stop();

 private:
  struct PauseState {
    uint64_t resumeEpoch = 0;
    int suspendCount = 0;  // open suspensions
  };

  Result<> applyLocked();
  void unregisterAllLocked();
  void fire(size_t action);
  void fireFromHotkey(platform::HotkeyId id);

  // HookClient
  void handleDoubleTapModifierDown(DoubleTapKind kind) override;
  void handleDoubleTapModifierUp(DoubleTapKind kind) override;
  void handleDoubleTapOtherKey() override;
  bool queuePasteWanted() override;
  bool handlePasteQueueHead() override;
  void fireTogglePanel() override;
  void markHookStopped() override;

  TaskRunner& runner_;
  platform::HotkeyPort& port_;
  KeyboardHook& hook_;

  mutable std::mutex mu_;
  std::array<Callback, 3> actions_;  // in action order; the toggle set at construction
  Callback onPasteQueueHead_;
  Predicate queuePasteOK_;
  bool active_ = false;  // started, hook installed
  std::array<std::string, 3> bindings_;
  bool winV_ = false;
  std::vector<size_t> regs_;  // actions whose chords registered in the last apply
  bool appliedAll_ = false;   // the last apply registered every binding, and nothing undid it since
  PauseState pause_;
  std::string lastErr_;
  std::string language_{i18n::kLangChinese};
  DoubleTapTracker doubleTap_;
};

}  // namespace kv::hotkey
