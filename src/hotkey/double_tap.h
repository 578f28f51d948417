#pragma once
// Recognises a modifier pressed and released twice in a row ("DoubleAlt",
// "DoubleControl"). Fed by the keyboard hook with every key event; the
// window of kDoubleTapWindow runs from the release of the first tap to the
// release of the second, on the monotonic clock. Thread-safe.

#include <chrono>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "hotkey/binding.h"
#include "platform/types.h"

namespace kv::hotkey {

inline constexpr std::chrono::milliseconds kDoubleTapWindow{400};  // inclusive

// The modifier class of a key: either Control gives DoubleControl, either Alt
// DoubleAlt, every other key None.
DoubleTapKind winVKToDoubleTap(platform::VirtualKey key);

class DoubleTapTracker {
 public:
  explicit DoubleTapTracker(const Clock& clock) : clock_(clock) {}

  // Starts over watching for `kind`; None switches recognition off.
  void setWant(DoubleTapKind kind);
  DoubleTapKind wantKind() const;

  // The wanted modifier went down (again, when it repeats): a new tap begins.
  // The other modifier class neither starts nor spoils a tap.
  void onModifierDown(DoubleTapKind kind);
  // Any other key went down: spoils the tap in progress, if any.
  void onOtherKey();
  // The modifier went up; true when this release completes a double tap.
  // A spoiled tap counts as nothing but keeps the last clean tap.
  bool onModifierUp(DoubleTapKind kind);

 private:
  const Clock& clock_;
  mutable std::mutex mu_;
  DoubleTapKind want_ = DoubleTapKind::None;
  DoubleTapKind downKind_ = DoubleTapKind::None;
  bool contaminated_ = false;
  DoubleTapKind lastAloneKind_ = DoubleTapKind::None;
  std::optional<std::chrono::nanoseconds> lastAloneAt_;  // release of the last clean tap
};

}  // namespace kv::hotkey
