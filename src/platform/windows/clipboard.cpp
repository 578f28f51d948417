/*
 * Wraps the Win32 clipboard for the port: change counting, detection of formats that mark copied
 * text as private, reading and writing Unicode text, and a change listener. The privacy format ids
 * are registered once and shared by Init and HasPrivacyMarker. Reads and writes open the clipboard
 * through openClipboard, which retries briefly, and close it again before returning. RunListener
 * owns a message-only window on the calling thread and turns WM_CLIPBOARDUPDATE into calls of
 * onChange until the stop token fires.
 */
#include "platform/windows/clipboard.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

// Ten tries, ten milliseconds apart, give roughly 100 ms of waiting before a read or write gives
// up.
constexpr int kOpenAttempts = 10;
constexpr DWORD kOpenRetryMs = 10;

// Registered once per process; 0 (a failed registration) counts as absent.
struct PrivacyFormats {
  std::array<UINT, 3> present;  // marked by their presence alone
  std::array<UINT, 2> denied;   // marked when they hold the DWORD 0
};

const PrivacyFormats& privacyFormats() {
  // As a function-local static, the five registrations run once, on the first call, and concurrent
  // first callers wait for them to finish.
  static const PrivacyFormats formats{
      {RegisterClipboardFormatW(Widen(kExcludeFromMonitorFormat).c_str()),
       RegisterClipboardFormatW(Widen(kViewerIgnoreFormat).c_str()), RegisterClipboardFormatW(kViewerIgnoreSpacedFormat)},
      {RegisterClipboardFormatW(kCanIncludeInHistoryFormat), RegisterClipboardFormatW(kCanUploadToCloudFormat)}};
  return formats;
}

bool available(UINT format) { return format != 0 && IsClipboardFormatAvailable(format); }

// Another program may hold the clipboard open for a moment.
bool openClipboard(HWND owner) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(kOpenRetryMs);
  }
  std::fprintf(stderr, "clipboard: OpenClipboard: %s\n", LastErrorText().c_str());
  return false;
}

// The listener window's state, reached through GWLP_USERDATA.
struct ListenerState {
  // Set by the window procedure and cleared by RunListener's loop, so several updates during one
  // dispatch produce a single onChange.
  std::atomic<bool> updated{false};
};

LRESULT CALLBACK listenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLIPBOARDUPDATE:
      // The pointer is null until RunListener stores the state, so an update that arrives before
      // then is dropped.
      if (auto* state = reinterpret_cast<ListenerState*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        state->updated.store(true);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      RemoveClipboardFormatListener(window);
      // Posting quit ends RunListener's GetMessageW loop once the window is gone.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool registerListenerClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = listenerProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClipboardListenerClass;
  // A class that already exists counts as success, so RunListener can run again in the same
  // process.
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

Result<> WinClipboard::Init() {
  // Registering the formats here means the first HasPrivacyMarker call does not do the
  // registration.
  privacyFormats();
  return {};
}

uint32_t WinClipboard::SequenceNumber() { return GetClipboardSequenceNumber(); }

bool WinClipboard::HasPrivacyMarker() {
  const PrivacyFormats& formats = privacyFormats();
  // Presence checks need no open clipboard, so the clipboard is opened only when one of the two
  // value-bearing formats is present.
  if (std::ranges::any_of(formats.present, available)) return true;
  if (std::ranges::none_of(formats.denied, available)) return false;
  // A marker whose value cannot be read counts as set: the text may be a password.
  if (!openClipboard(nullptr)) return true;
  const bool denied = std::ranges::any_of(formats.denied, [](UINT format) {
    if (!available(format)) return false;
    HANDLE data = GetClipboardData(format);
    const auto* value = data ? static_cast<const DWORD*>(GlobalLock(data)) : nullptr;
    if (!value) return true;
    // A value shorter than a DWORD counts as 0, which means marked. A format holding 1 does not
    // mark on its own and leaves the answer to the other format.
    const bool zero = GlobalSize(data) < sizeof(DWORD) || *value == 0;
    GlobalUnlock(data);
    return zero;
  });
  CloseClipboard();
  return denied;
}

std::string WinClipboard::ReadText() {
  // If there is no text format, or the clipboard stays locked, the result is an empty string.
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !openClipboard(nullptr)) return {};
  std::string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The data may be larger than its text: stop at the terminator.
      const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
      text = Narrow(std::wstring_view(chars, wcsnlen(chars, capacity)));
      GlobalUnlock(data);
    }
  } else {
    std::fprintf(stderr, "clipboard: GetClipboardData: %s\n", LastErrorText().c_str());
  }
  CloseClipboard();
  return text;
}

void WinClipboard::WriteText(std::string_view text) {
  const std::wstring wide = Widen(text);
  // The size includes the terminator: "ab" becomes 3 wide characters, which is 6 bytes.
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) {
    std::fprintf(stderr, "clipboard: GlobalAlloc: %s\n", LastErrorText().c_str());
    return;
  }
  std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (!openClipboard(nullptr)) {
    // The clipboard never took ownership of the memory, so it is freed here.
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  // On success the clipboard owns the memory.
  if (!SetClipboardData(CF_UNICODETEXT, memory)) {
    std::fprintf(stderr, "clipboard: SetClipboardData: %s\n", LastErrorText().c_str());
    GlobalFree(memory);
  }
  CloseClipboard();
}

bool WinClipboard::RunListener(std::stop_token stop, const std::function<void()>& onChange) {
  if (!registerListenerClass()) return false;
  HWND window = CreateWindowExW(0, kClipboardListenerClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) return false;
  // The state lives on this stack frame. The window is destroyed before the loop can end, so the
  // pointer in GWLP_USERDATA is never used after this function returns.
  ListenerState state;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  if (!AddClipboardFormatListener(window)) {
    DestroyWindow(window);
    return false;
  }
  // The window belongs to this thread: a stop request reaches it as WM_CLOSE.
  std::stop_callback closeOnStop(stop, [window] { PostMessageW(window, WM_CLOSE, 0, 0); });
  // If a stop was already requested, the stop callback runs during its construction, so the loop
  // receives WM_CLOSE at once.
  MSG message;
  // GetMessageW returns 0 after PostQuitMessage and -1 on error; either one ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    // onChange runs on this thread, after the message that set the flag has been handled.
    if (state.updated.exchange(false)) onChange();
  }
  return true;
}

}  // namespace kv::platform::windows
