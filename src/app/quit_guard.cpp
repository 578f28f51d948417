/*
 * Answers the shell's should-quit question from one atomic flag, logging each refusal.
 */
#include "app/quit_guard.h"

#include "applog/applog.h"

namespace kv::app {

bool QuitGuard::ShouldQuit() const {
  if (allowed_.load()) return true;
  applog::Log("{}", kBlockedQuitLine);
  return false;
}

}  // namespace kv::app
