#pragma once
// Remembers which window had the focus before the panel took it, and gives
// the focus back to it before a paste.

#include <atomic>
#include <mutex>

#include "platform/desktop_port.h"

namespace kv::focus {

class FocusMemory {
 public:
  explicit FocusMemory(platform::DesktopPort& desktop);

  // Windows of this process are never remembered. Until it is set (0) only
  // windows whose owner cannot be found are skipped.
  void SetOwnProcessId(platform::ProcessId id);

  // Remembers the foreground window unless it belongs to this program; the
  // previous one then stays remembered.
  void RememberFrontmost();

  // Brings the remembered window back to the foreground unless another
  // program already has it. True when the foreground is (or already was)
  // outside this program; false when there is nothing to restore, the window
  // was closed, or the system refused the activation.
  bool RestoreFrontmost();

 private:
  bool isForeign(platform::ProcessId process) const;

  platform::DesktopPort& desktop_;
  std::atomic<platform::ProcessId> own_{0};
  std::mutex mu_;
  platform::WindowId remembered_ = 0;
};

}  // namespace kv::focus
