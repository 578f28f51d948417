#pragma once
// Synthetic keystrokes for pasting: the program puts the text on the
// clipboard, then types Control+V for the user.

#include <functional>
#include <stop_token>

#include "base/error.h"
#include "base/task_runner.h"
#include "platform/key_input_port.h"

namespace kv::paste {

// Lets go of Control, Shift and Alt (in this order), so that modifiers the
// user still holds from a shortcut do not reach the target with the paste.
void ReleaseModifiers(platform::KeyInputPort& keys);

// Waits (at most 500 ms) until V is up, releases the modifiers, then presses
// and releases Control+V. A failed
// key-down is returned (Control is let go first when it was already down);
// failed key-ups are ignored.
Result<> SimulatePaste(platform::KeyInputPort& keys, TaskRunner& runner);

// The time WaitUntilClipboardReady allows a check when given none.
inline constexpr TaskRunner::Duration kDefaultClipboardWait = std::chrono::milliseconds(300);

// Waits on the runner's clock until check() answers true or the time-out has
// passed (300 ms when timeout <= 0), asking every 5 ms. Without a check it
// just sleeps for the time-out. Returns early when `stop` fires or the runner
// shuts down.
void WaitUntilClipboardReady(TaskRunner& runner, const std::function<bool()>& check, TaskRunner::Duration timeout,
                             std::stop_token stop = {});

}  // namespace kv::paste
