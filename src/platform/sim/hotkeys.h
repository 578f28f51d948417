#pragma once
// The hotkey system and the low-level keyboard hook of the simulated desktop,
// both attached to a SimKeyboard. Registration answers at once on the calling
// thread, and a pressed chord or a hooked key is handled on the thread that
// pressed it; the hook's "thread" ends as soon as it is removed. Thread-safe.

#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/hotkey_port.h"
#include "platform/keyboard_hook_port.h"
#include "platform/sim/keyboard.h"

namespace kv::platform::sim {

// The system's text for a chord that someone has registered already.
inline constexpr std::string_view kHotkeyAlreadyRegistered = "Hot key is already registered.";

class SimHotkeys final : public HotkeyPort {
 public:
  explicit SimHotkeys(SimKeyboard& keyboard);
  ~SimHotkeys() override;
  SimHotkeys(const SimHotkeys&) = delete;
  SimHotkeys& operator=(const SimHotkeys&) = delete;

  // --- Scene ---

  // Another program holds the chord: registering it fails with
  // kHotkeyAlreadyRegistered, and pressing it goes to that program.
  void OwnElsewhere(uint32_t mods, VirtualKey key);
  // Replace fails with the error, changing nothing, until cleared with "".
  void FailReplace(std::string error);

  // --- What happened ---

  // The live set, in registration order.
  std::vector<HotkeyChord> Live() const;
  // Presses of chords held by other programs (id 0).
  std::vector<HotkeyChord> PressedElsewhere() const;

  // --- HotkeyPort ---

  Result<HotkeyReplaceResult> Replace(std::span<const HotkeyChord> chords) override;
  // Presses of a chord already held down do not fire again.
  void SetPressedHandler(PressedHandler handler) override;

 private:
  bool onChord(uint32_t mods, VirtualKey key, bool repeat);

  SimKeyboard& keyboard_;
  mutable std::mutex mu_;
  PressedHandler handler_;
  std::vector<HotkeyChord> live_;
  std::vector<HotkeyChord> elsewhere_;
  std::vector<HotkeyChord> pressedElsewhere_;
  std::string replaceError_;
};

class SimKeyboardHook final : public KeyboardHookPort {
 public:
  explicit SimKeyboardHook(SimKeyboard& keyboard);
  ~SimKeyboardHook() override;
  SimKeyboardHook(const SimKeyboardHook&) = delete;
  SimKeyboardHook& operator=(const SimKeyboardHook&) = delete;

  // --- Scene ---

  // Install fails with the error until cleared with "".
  void FailInstall(std::string error);
  // The hook thread's loop ends by itself (the system dropped the hook):
  // the hook is gone and onStopped runs on the calling thread.
  void EndHookThread();

  // --- What happened ---

  bool Installed() const;
  // What the installed procedure would take now; nothing when not installed.
  HookInterest Interest();
  // How often InterestChanged was called.
  int InterestSignals() const;

  // --- KeyboardHookPort ---

  // The simulated desktop plays Windows.
  std::string_view Name() const override { return "Windows LL hook"; }
  Result<> Install(Handlers handlers) override;
  // Runs onStopped on the calling thread before it returns.
  void Remove() override;
  void InterestChanged() override;
  bool IsKeyDown(VirtualKey key) override;
  void InjectNoOpKey() override;

 private:
  SimKeyboard& keyboard_;
  mutable std::mutex mu_;
  bool installed_ = false;
  Handlers handlers_;
  std::string installError_;
  int interestSignals_ = 0;
};

}  // namespace kv::platform::sim
