#include "platform/windows/keyboard.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

std::atomic<WinKeyboardHook*> activeHook{nullptr};

INPUT keyInput(VirtualKey key, bool keyUp) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  // Virtual key only, scan code 0: the receiving side maps it.
  input.ki.dwFlags = keyUp ? KEYEVENTF_KEYUP : 0;
  return input;
}

bool asyncKeyDown(VirtualKey key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

LRESULT CALLBACK hookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    const KeyEvent event{static_cast<VirtualKey>(info->vkCode), wParam == WM_KEYUP || wParam == WM_SYSKEYUP,
                         (info->flags & LLKHF_INJECTED) != 0};
    WinKeyboardHook* hook = activeHook.load();
    if (hook && hook->HandleKey(event)) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

Result<> WinKeyInput::SendKey(VirtualKey key, bool keyUp) {
  INPUT input = keyInput(key, keyUp);
  if (SendInput(1, &input, sizeof input) == 1) return {};
  const DWORD error = GetLastError();
  return Fail(error != 0 ? SystemErrorText(error) : "SendInput failed");
}

void WinKeyInput::ReleaseKey(VirtualKey key) {
  keybd_event(static_cast<BYTE>(key), 0, KEYEVENTF_KEYUP, 0);
}

bool WinKeyInput::IsKeyDown(VirtualKey key) { return asyncKeyDown(key); }

WinKeyboardHook::~WinKeyboardHook() {
  Remove();
  std::lock_guard lock(mu_);
  if (thread_.joinable()) thread_.join();
}

Result<> WinKeyboardHook::Install(Handlers handlers) {
  std::lock_guard lock(mu_);
  WinKeyboardHook* none = nullptr;
  if (!activeHook.compare_exchange_strong(none, this)) return Fail("a keyboard hook is already installed");
  if (thread_.joinable()) thread_.join();  // the previous hook's thread has ended or is ending
  handlers_ = std::move(handlers);
  std::promise<Result<>> installed;
  auto result = installed.get_future();
  std::promise<void> returned;
  thread_ = std::thread(&WinKeyboardHook::run, this, std::move(installed), returned.get_future().share());
  Result<> outcome = result.get();
  if (!outcome) {
    thread_.join();
    activeHook.store(nullptr);
  }
  returned.set_value();
  return outcome;
}

void WinKeyboardHook::run(std::promise<Result<>> installed, std::shared_future<void> returned) {
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue, before Remove posts to it
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, hookProc, GetModuleHandleW(nullptr), 0);
  if (!hook) {
    installed.set_value(Fail("SetWindowsHookEx: " + LastErrorText()));
    return;
  }
  threadId_.store(GetCurrentThreadId());
  installed.set_value({});
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  UnhookWindowsHookEx(hook);
  threadId_.store(0);
  activeHook.store(nullptr);
  returned.wait();
  if (handlers_.onStopped) handlers_.onStopped();
}

void WinKeyboardHook::Remove() {
  if (const unsigned long id = threadId_.load()) PostThreadMessageW(id, WM_QUIT, 0, 0);
}

// The hook swallows single events, so it needs no advance notice.
void WinKeyboardHook::InterestChanged() {}

bool WinKeyboardHook::IsKeyDown(VirtualKey key) { return asyncKeyDown(key); }

void WinKeyboardHook::InjectNoOpKey() {
  INPUT inputs[2] = {keyInput(kNoOpKey, false), keyInput(kNoOpKey, true)};
  SendInput(2, inputs, sizeof(INPUT));
}

bool WinKeyboardHook::HandleKey(const KeyEvent& event) { return handlers_.onKey && handlers_.onKey(event); }

}  // namespace kv::platform::windows
