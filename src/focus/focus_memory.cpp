/*
 * Remembers the last foreground window of another process and reactivates it later. own_ is
 * atomic, remembered_ is guarded by mu_, and desktop queries run outside the lock.
 */
#include "focus/focus_memory.h"

namespace kv::focus {

FocusMemory::FocusMemory(platform::DesktopPort& desktop) : desktop_(desktop) {}

void FocusMemory::SetOwnProcessId(platform::ProcessId id) { own_.store(id); }

// Process id 0 (owner not found) never counts as foreign; before SetOwnProcessId own_ is also 0,
// so every other id does.
bool FocusMemory::isForeign(platform::ProcessId process) const { return process != 0 && process != own_.load(); }

void FocusMemory::RememberFrontmost() {
  const platform::WindowId window = desktop_.ForegroundWindow();
  if (window == 0 || !isForeign(desktop_.WindowProcess(window))) return;
  std::lock_guard lock(mu_);
  remembered_ = window;
}

bool FocusMemory::RestoreFrontmost() {
  const platform::WindowId foreground = desktop_.ForegroundWindow();
  // The user has already moved on to another program: leave its focus alone.
  if (foreground != 0 && isForeign(desktop_.WindowProcess(foreground))) return true;

  platform::WindowId target = 0;
  {
    std::lock_guard lock(mu_);
    // Copied under the lock; the window checks below run without it.
    target = remembered_;
  }
  if (target == 0 || !desktop_.IsWindow(target)) return false;
  // Already in front, so no activation call is made.
  if (target == foreground) return true;
  return desktop_.ActivateWindow(target);
}

}  // namespace kv::focus
