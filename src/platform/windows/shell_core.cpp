#include "platform/windows/shell_core.h"

#include <utility>

namespace kv::platform::windows {
namespace {

constexpr wchar_t kDispatcherClass[] = L"KelvarineShellDispatcher";
constexpr UINT kRunJobs = WM_APP + 1;

}  // namespace

ShellCore::ShellCore(HINSTANCE instance, std::wstring webViewDataFolder, SystemPort& system)
    : instance_(instance), uiThread_(GetCurrentThreadId()), web_(std::move(webViewDataFolder), [this](std::function<void()> fn) { Post(std::move(fn)); }), system_(system) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = dispatcherProc;
  wc.hInstance = instance_;
  wc.lpszClassName = kDispatcherClass;
  RegisterClassExW(&wc);
  dispatcher_ = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_, nullptr);
  SetWindowLongPtrW(dispatcher_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ShellCore::~ShellCore() {
  End();
  if (dispatcher_) DestroyWindow(dispatcher_);
}

LRESULT CALLBACK ShellCore::dispatcherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRunJobs) {
    if (auto* core = reinterpret_cast<ShellCore*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) core->runJobs();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool ShellCore::enqueue(Job job) {
  {
    std::lock_guard lock(mu_);
    if (ended_) return false;
    jobs_.push_back(std::move(job));
  }
  PostMessageW(dispatcher_, kRunJobs, 0, 0);
  return true;
}

void ShellCore::runJobs() {
  for (;;) {
    Job job;
    {
      std::lock_guard lock(mu_);
      if (jobs_.empty() || ended_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.fn();
    if (job.state) {
      std::lock_guard lock(mu_);
      *job.state = 1;
      done_.notify_all();
    }
  }
}

bool ShellCore::Post(std::function<void()> fn) { return enqueue({std::move(fn), nullptr}); }

bool ShellCore::RunAndWait(std::function<void()> fn) {
  if (OnUiThread()) {
    if (Ended()) return false;
    fn();
    return true;
  }
  auto state = std::make_shared<int>(0);
  if (!enqueue({std::move(fn), state})) return false;
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return *state != 0; });
  return *state == 1;
}

void ShellCore::End() {
  std::lock_guard lock(mu_);
  ended_ = true;
  for (Job& job : jobs_) {
    if (job.state) *job.state = 2;
  }
  jobs_.clear();
  done_.notify_all();
}

bool ShellCore::Ended() const {
  std::lock_guard lock(mu_);
  return ended_;
}

void ShellCore::SetPageCallHandler(shell::PageCallHandler handler) {
  std::lock_guard lock(mu_);
  pageCalls_ = std::move(handler);
}

shell::PageCallHandler ShellCore::PageCallHandler() const {
  std::lock_guard lock(mu_);
  return pageCalls_;
}

}  // namespace kv::platform::windows
