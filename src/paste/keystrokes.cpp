#include "paste/keystrokes.h"

namespace kv::paste {
namespace {

using std::chrono::milliseconds;
using platform::vk::kAlt;
using platform::vk::kControl;
using platform::vk::kShift;
using platform::vk::kV;

constexpr milliseconds kBeforeKeys{10};  // lets the released modifiers arrive first
constexpr milliseconds kKeysHeld{15};
constexpr milliseconds kCheckEvery{5};
// A held V is waited for this long at most; then the paste is typed anyway.
constexpr milliseconds kHeldVWait{500};

}  // namespace

void ReleaseModifiers(platform::KeyInputPort& keys) {
  for (const platform::VirtualKey key : {kControl, kShift, kAlt}) keys.ReleaseKey(key);
}

Result<> SimulatePaste(platform::KeyInputPort& keys, TaskRunner& runner) {
  // The V of the user's Control+V that started this paste may still be down:
  // an X server keeps the keyboard grabbed for the hook until it comes up and
  // would send our V there, or take it for a repeat.
  WaitUntilClipboardReady(runner, [&keys] { return !keys.IsKeyDown(kV); }, kHeldVWait);
  ReleaseModifiers(keys);
  // The sleeps are not cut short on shut-down: pressed keys must come up again.
  runner.Sleep(kBeforeKeys);
  if (auto down = keys.SendKey(kControl, false); !down) return down;
  if (auto down = keys.SendKey(kV, false); !down) {
    (void)keys.SendKey(kControl, true);
    return down;
  }
  runner.Sleep(kKeysHeld);
  (void)keys.SendKey(kV, true);
  (void)keys.SendKey(kControl, true);
  return {};
}

void WaitUntilClipboardReady(TaskRunner& runner, const std::function<bool()>& check, TaskRunner::Duration timeout,
                             std::stop_token stop) {
  if (!check) {
    if (timeout > TaskRunner::Duration::zero()) runner.Sleep(timeout, stop);
    return;
  }
  const Clock& clock = runner.clock();
  const auto deadline = clock.Monotonic() + (timeout > TaskRunner::Duration::zero() ? timeout : kDefaultClipboardWait);
  while (clock.Monotonic() < deadline) {
    if (check()) return;
    if (!runner.Sleep(kCheckEvery, stop)) return;
  }
}

}  // namespace kv::paste
