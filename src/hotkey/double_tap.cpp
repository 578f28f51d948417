/*
 * Maps virtual keys to a modifier class and runs the double-tap state machine under one mutex. A
 * down of the wanted modifier opens a tap, any other key-down spoils it, and its release either
 * records the time of a clean tap or reports a double tap when the previous clean tap of the same
 * kind ended within the window.
 */
#include "hotkey/double_tap.h"

namespace kv::hotkey {

DoubleTapKind winVKToDoubleTap(platform::VirtualKey key) {
  switch (key) {
    case platform::vk::kControl:
    case platform::vk::kLeftControl:
    case platform::vk::kRightControl:
      return DoubleTapKind::DoubleControl;
    case platform::vk::kAlt:
    case platform::vk::kLeftAlt:
    case platform::vk::kRightAlt:
      return DoubleTapKind::DoubleAlt;
    default:
      return DoubleTapKind::None;
  }
}

void DoubleTapTracker::setWant(DoubleTapKind kind) {
  std::lock_guard lock(mu_);
  want_ = kind;
  downKind_ = DoubleTapKind::None;
  contaminated_ = false;
  lastAloneKind_ = DoubleTapKind::None;
  lastAloneAt_.reset();
}

DoubleTapKind DoubleTapTracker::wantKind() const {
  std::lock_guard lock(mu_);
  return want_;
}

void DoubleTapTracker::onModifierDown(DoubleTapKind kind) {
  std::lock_guard lock(mu_);
  if (want_ == DoubleTapKind::None || kind != want_) return;
  downKind_ = kind;
  contaminated_ = false;
}

void DoubleTapTracker::onOtherKey() {
  std::lock_guard lock(mu_);
  if (downKind_ != DoubleTapKind::None) contaminated_ = true;
}

bool DoubleTapTracker::onModifierUp(DoubleTapKind kind) {
  std::lock_guard lock(mu_);
  // A release without its own down, such as one after setWant reset downKind_, counts as nothing
  // and keeps the last clean tap.
  if (want_ == DoubleTapKind::None || kind != want_ || kind != downKind_) return false;
  const bool contaminated = contaminated_;
  downKind_ = DoubleTapKind::None;
  contaminated_ = false;
  if (contaminated) return false;

  const std::chrono::nanoseconds now = clock_.Monotonic();
  // Example: a first clean release at 1000 ms and a second at 1400 ms differ by exactly 400 ms,
  // which still fires; clearing then makes a third tap start a new pair.
  if (lastAloneKind_ == kind && lastAloneAt_ && now - *lastAloneAt_ <= kDoubleTapWindow) {
    lastAloneKind_ = DoubleTapKind::None;
    lastAloneAt_.reset();
    return true;
  }
  lastAloneKind_ = kind;
  lastAloneAt_ = now;
  return false;
}

}  // namespace kv::hotkey
