#pragma once
// One running program per user. The first start holds a named mutex whose
// name carries the user's SID and listens on a message-only window; a later
// start finds the mutex held, signals that window (the first then acts as on
// a re-open: it shows its settings window) and ends.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace kv::platform::windows {

// The listener window's class, for tests that look for it.
inline constexpr wchar_t kInstanceWindowClass[] = L"KelvarineInstance";

class SingleInstance {
 public:
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the per-user lock. Null when another process of this user holds it.
  static std::unique_ptr<SingleInstance> Acquire(HINSTANCE instance);
  // Asks the process holding the lock to come forward; false when it could
  // not be found (it may be just starting or ending).
  static bool SignalFirst();

  // UI thread: calls onSignal (on that thread) for each later start.
  void Listen(std::function<void()> onSignal);

 private:
  SingleInstance(HANDLE mutex, HINSTANCE instance) : mutex_(mutex), instance_(instance) {}
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HANDLE mutex_;
  HINSTANCE instance_;
  HWND window_ = nullptr;
  std::function<void()> onSignal_;
};

}  // namespace kv::platform::windows
