/*
 * Keeps one running copy of the program per user. Acquire creates a session-local named mutex
 * whose name carries a per-user key, and Listen creates a message-only window titled with the same
 * name. In a later process, SignalFirst finds that window by class and title and posts it a
 * registered message. windowProc turns that message into the onSignal callback, on the thread that
 * created the window. The mutex and the listener window last until the SingleInstance is
 * destroyed.
 */
#include "platform/windows/single_instance.h"

#include <sddl.h>

#include <vector>

#include "applog/applog.h"
#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

UINT signalMessage() {
  // The id is registered once per process. The same string gives the same id in every process of
  // the session, so the sender and the listener agree on it.
  static const UINT message = RegisterWindowMessageW(L"Kelvarine.ShowSettings");
  return message;
}

// The current user's SID as text ("S-1-5-21-..."); the user name when the
// token cannot be read.
std::wstring userKey() {
  HANDLE token = nullptr;
  std::wstring key;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    // This first call only asks for the needed size. If the size stays 0, the token path is
    // skipped and the user name is used instead.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    LPWSTR sid = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      key = sid;
      LocalFree(sid);
    }
    CloseHandle(token);
  }
  if (key.empty()) {
    wchar_t name[257] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    if (GetUserNameW(name, &length)) key = name;
  }
  return key;
}

// The listener's title names the user, so two users of one desktop never
// signal each other.
const std::wstring& instanceName() {
  static const std::wstring name = L"Kelvarine." + userKey();
  return name;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::Acquire(HINSTANCE instance) {
  // The mutex is created already owned; the Local prefix limits the name to the current session.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, (L"Local\\" + instanceName()).c_str());
  // Another process created the mutex first, so only this handle is closed and null is returned
  // for the caller to signal that process.
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return nullptr;
  }
  // A failure to create the mutex is not taken to mean another copy is running; this process
  // continues without the lock.
  if (!mutex) applog::Log("single instance: no lock ({}), running anyway", LastErrorText());
  return std::unique_ptr<SingleInstance>(new SingleInstance(mutex, instance));
}

bool SingleInstance::SignalFirst() {
  HWND first = FindWindowExW(HWND_MESSAGE, nullptr, kInstanceWindowClass, instanceName().c_str());
  if (!first) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(first, &pid);
  // Granting the first process the right to take the foreground lets it bring its window forward
  // in answer to the signal.
  AllowSetForegroundWindow(pid);  // the settings window may take the foreground
  return PostMessageW(first, signalMessage(), 0, 0) != FALSE;
}

SingleInstance::~SingleInstance() {
  if (window_) {
    // USERDATA is cleared first, so messages sent during destruction take the default path instead
    // of reaching this object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (mutex_) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}

void SingleInstance::Listen(std::function<void()> onSignal) {
  onSignal_ = std::move(onSignal);
  // A second call only replaces the callback; the existing window keeps listening.
  if (window_) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &SingleInstance::windowProc;
  wc.hInstance = instance_;
  wc.lpszClassName = kInstanceWindowClass;
  RegisterClassExW(&wc);
  window_ = CreateWindowExW(0, kInstanceWindowClass, instanceName().c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            instance_, nullptr);
  if (!window_) {
    applog::Log("single instance: listener not created: {}", LastErrorText());
    return;
  }
  // The object pointer is stored after creation, so messages that arrive before this take the
  // default path.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CALLBACK SingleInstance::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && msg == signalMessage()) {
    applog::Log("single instance: started again, showing the running one");
    if (self->onSignal_) self->onSignal_();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace kv::platform::windows
