#pragma once
// Keyboard access on Win32: the WH_KEYBOARD_LL hook on a thread of its own
// with a message loop, SendInput/keybd_event, and the async key state.

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "platform/key_input_port.h"
#include "platform/keyboard_hook_port.h"

namespace kv::platform::windows {

class WinKeyInput final : public KeyInputPort {
 public:
  Result<> SendKey(VirtualKey key, bool keyUp) override;
  void ReleaseKey(VirtualKey key) override;
  bool IsKeyDown(VirtualKey key) override;
};

// One hook per process at a time: the hook procedure has no context argument.
class WinKeyboardHook final : public KeyboardHookPort {
 public:
  WinKeyboardHook() = default;
  WinKeyboardHook(const WinKeyboardHook&) = delete;
  WinKeyboardHook& operator=(const WinKeyboardHook&) = delete;
  // Removes the hook and waits for its thread.
  ~WinKeyboardHook() override;

  std::string_view Name() const override { return "Windows LL hook"; }
  Result<> Install(Handlers handlers) override;
  void Remove() override;
  void InterestChanged() override;
  bool IsKeyDown(VirtualKey key) override;
  void InjectNoOpKey() override;

  // Called by the hook procedure on the hook thread.
  bool HandleKey(const KeyEvent& event);

 private:
  void run(std::promise<Result<>> installed, std::shared_future<void> returned);

  std::mutex mu_;  // guards thread_ and threadId_
  std::thread thread_;
  std::atomic<unsigned long> threadId_{0};
  Handlers handlers_;  // written before the hook thread starts
};

}  // namespace kv::platform::windows
