#pragma once
// RegisterHotKey without a window, on one registration thread with a message
// queue that also receives WM_HOTKEY. Every chord gets MOD_NOREPEAT, so a held
// chord fires once; a refused chord carries the system's error text.

#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/hotkey_port.h"

namespace kv::platform::windows {

class WinHotkeys final : public HotkeyPort {
 public:
  WinHotkeys() = default;
  WinHotkeys(const WinHotkeys&) = delete;
  WinHotkeys& operator=(const WinHotkeys&) = delete;
  // Unregisters everything and ends the thread.
  ~WinHotkeys() override;

  Result<HotkeyReplaceResult> Replace(std::span<const HotkeyChord> chords) override;
  void SetPressedHandler(PressedHandler handler) override;

 private:
  struct Request;
  void run(std::promise<unsigned long> started);
  void replaceOnThread(Request& request);

  std::mutex startMu_;  // serialises the thread's start and the requests
  std::thread thread_;
  unsigned long threadId_ = 0;
  std::mutex handlerMu_;
  PressedHandler handler_;
  std::vector<HotkeyId> live_;  // registration thread only
};

}  // namespace kv::platform::windows
