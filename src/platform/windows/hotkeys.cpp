#include "platform/windows/hotkeys.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

// A thread message carrying a Request*.
constexpr UINT kReplaceMessage = WM_APP + 1;

}  // namespace

struct WinHotkeys::Request {
  std::span<const HotkeyChord> chords;
  HotkeyReplaceResult result;
  std::promise<void> done;
};

WinHotkeys::~WinHotkeys() {
  if (!thread_.joinable()) return;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  thread_.join();
}

void WinHotkeys::run(std::promise<unsigned long> started) {
  MSG message;
  // Creates this thread's message queue before anyone posts to it.
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  started.set_value(GetCurrentThreadId());
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == kReplaceMessage) {
      replaceOnThread(*reinterpret_cast<Request*>(message.lParam));
    } else if (message.message == WM_HOTKEY) {
      std::lock_guard lock(handlerMu_);
      if (handler_) handler_(static_cast<HotkeyId>(message.wParam));
    }
  }
  for (HotkeyId id : live_) UnregisterHotKey(nullptr, id);
  live_.clear();
}

void WinHotkeys::replaceOnThread(Request& request) {
  for (HotkeyId id : live_) UnregisterHotKey(nullptr, id);
  live_.clear();
  for (const HotkeyChord& chord : request.chords) {
    if (RegisterHotKey(nullptr, chord.id, chord.mods | MOD_NOREPEAT, chord.key)) {
      live_.push_back(chord.id);
      request.result.registered.push_back(chord.id);
    } else {
      request.result.failed.push_back({chord.id, LastErrorText()});
    }
  }
  request.done.set_value();
}

Result<HotkeyReplaceResult> WinHotkeys::Replace(std::span<const HotkeyChord> chords) {
  std::lock_guard lock(startMu_);
  if (!thread_.joinable()) {
    std::promise<unsigned long> started;
    auto id = started.get_future();
    thread_ = std::thread(&WinHotkeys::run, this, std::move(started));
    threadId_ = id.get();
  }
  Request request{chords, {}, {}};
  auto done = request.done.get_future();
  if (!PostThreadMessageW(threadId_, kReplaceMessage, 0, reinterpret_cast<LPARAM>(&request))) {
    return Fail("PostThreadMessage: " + LastErrorText());
  }
  done.wait();
  return std::move(request.result);
}

void WinHotkeys::SetPressedHandler(PressedHandler handler) {
  std::lock_guard lock(handlerMu_);
  handler_ = std::move(handler);
}

}  // namespace kv::platform::windows
