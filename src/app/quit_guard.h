#pragma once
// Keeps the program alive in the tray: the shell asks the guard before it ends
// the application for any reason, and only the tray's quit item allows it.

#include <atomic>
#include <string_view>

namespace kv::app {

inline constexpr std::string_view kBlockedQuitLine = "Kelvarine: blocked unexpected quit (tray stays alive)";

class QuitGuard {
 public:
  // The shell's should-quit callback; a refusal is logged.
  bool ShouldQuit() const;
  // From now on every quit is allowed; there is no way back.
  void Allow() { allowed_.store(true); }

 private:
  std::atomic<bool> allowed_{false};
};

}  // namespace kv::app
