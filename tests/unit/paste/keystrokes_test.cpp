/*
 * Checks SimulatePaste and WaitUntilClipboardReady on the virtual time of ManualTaskRunner, with a
 * simulated desktop and keyboard. SimulatePaste releases held modifiers, waits for a held V to
 * come up, then presses and releases Control+V. The tests read the keyboard's event log to check
 * order, timing and error handling. WaitUntilClipboardReady polls an optional readiness check
 * until it passes, a time-out expires or a stop is requested.
 */
#include "paste/keystrokes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/manual_task_runner.h"
#include "platform/sim/keyboard.h"

namespace kv::paste {
namespace {

using namespace std::chrono_literals;
using platform::sim::KeyEvent;
namespace vk = platform::vk;

// Holds one string: writes replace it and reads return it. The sequence number stays 0, there is
// never a privacy marker, and RunListener returns false at once.
class TextClipboard final : public platform::ClipboardPort {
 public:
  std::string text = "pasted text";

  Result<> Init() override { return {}; }
  uint32_t SequenceNumber() override { return 0; }
  bool HasPrivacyMarker() override { return false; }
  std::string ReadText() override { return text; }
  void WriteText(std::string_view t) override { text = t; }
  bool RunListener(std::stop_token, const std::function<void()>&) override { return false; }
};

// The logged form of a key event the paste itself injected, as opposed to one the test pressed.
KeyEvent injected(platform::VirtualKey key, bool keyUp) { return {key, keyUp, true}; }

class SimulatePasteTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so target already names the editor's window, and it
  // is foreground in every test.
  SimulatePasteTest() { desktop.SetForeground(target); }

  // Runs SimulatePaste as a task and lets virtual time run until it is done.
  Result<> Paste(platform::sim::SimKeyboard& keys) {
    std::optional<Result<>> result;
    runner.Start([&](std::stop_token) { result = SimulatePaste(keys, runner); });
    runner.Advance(1s);
    EXPECT_TRUE(result.has_value());
    // If the task never finished, a failed result makes the calling test fail instead of reading
    // an empty optional.
    return result.value_or(Fail("did not finish"));
  }

  ManualTaskRunner runner;
  platform::sim::SimDesktop desktop;
  TextClipboard clipboard;
  platform::sim::SimKeyboard keyboard{desktop, clipboard};
  const platform::WindowId target = desktop.OpenWindow(desktop.StartProcess("editor"));
};

// The first two logged events are the test's own presses. The injected sequence starts by
// releasing Control, Shift and Alt, even though Alt was never down.
TEST_F(SimulatePasteTest, HeldModifiersAreReleasedSoTheTargetGetsPlainControlV) {
  keyboard.Press(vk::kControl);
  keyboard.Press(vk::kShift);

  ASSERT_TRUE(Paste(keyboard));
  EXPECT_EQ(keyboard.ChordsReceived(target), std::vector<std::string>{"Control+V"});
  EXPECT_EQ(keyboard.TextOf(target), "pasted text");
  const std::vector<KeyEvent> events = keyboard.Events();
  const std::vector<KeyEvent> sent(events.begin() + 2, events.end());
  EXPECT_EQ(sent, (std::vector<KeyEvent>{injected(vk::kControl, true), injected(vk::kShift, true),
                                         injected(vk::kAlt, true), injected(vk::kControl, false),
                                         injected(vk::kV, false), injected(vk::kV, true),
                                         injected(vk::kControl, true)}));
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kControl));
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kShift));
}

// Before 10 ms only the three modifier releases are logged. Control and V go down at 10 ms and are
// still down at 24 ms; at 25 ms both come up and the task finishes.
TEST_F(SimulatePasteTest, KeysGoDownAfter10msAndStayDownFor15ms) {
  std::optional<Result<>> result;
  runner.Start([&](std::stop_token) { result = SimulatePaste(keyboard, runner); });
  runner.Advance(9ms);
  EXPECT_EQ(keyboard.Events().size(), 3u) << "only the modifier releases so far";
  runner.Advance(1ms);
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kControl));
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kV));
  runner.Advance(14ms);
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kV));
  EXPECT_FALSE(result.has_value());
  runner.Advance(1ms);
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kV));
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kControl));
  EXPECT_TRUE(result.has_value());
}

// The V of the user's own Control+V may still be down when the paste starts.
TEST_F(SimulatePasteTest, KeysWaitForAHeldVToComeUpButAtMostHalfASecond) {
  const auto injectedSoFar = [&] {
    const std::vector<KeyEvent> events = keyboard.Events();
    return std::count_if(events.begin(), events.end(), [](const KeyEvent& e) { return e.injected; });
  };
  keyboard.Press(vk::kV);
  std::optional<Result<>> result;
  runner.Start([&](std::stop_token) { result = SimulatePaste(keyboard, runner); });
  runner.Advance(200ms);
  EXPECT_EQ(injectedSoFar(), 0);
  keyboard.Release(vk::kV);
  runner.Advance(100ms);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(keyboard.TextOf(target), "pasted text");

  result.reset();
  keyboard.Press(vk::kV);  // and held
  runner.Start([&](std::stop_token) { result = SimulatePaste(keyboard, runner); });
  // Counted from here, because the first paste has already injected keys.
  const auto before = injectedSoFar();
  // With V still held at 490 ms, nothing has been injected. By 690 ms the half-second limit has
  // passed and the paste goes ahead anyway.
  runner.Advance(490ms);
  EXPECT_EQ(injectedSoFar(), before);
  runner.Advance(200ms);
  EXPECT_TRUE(result.has_value());
  EXPECT_GT(injectedSoFar(), before);
}

// Each case uses a fresh keyboard on which one injected event fails. A failed key-down returns its
// error, pastes nothing and leaves Control up. A failed key-up is ignored, so the text still
// arrives, and a failed Control release leaves Control down.
TEST_F(SimulatePasteTest, KeyDownFailuresAreReportedAndKeyUpFailuresIgnored) {
  const struct {
    const char* name;
    platform::VirtualKey key;
    bool keyUp;
    bool wantError;
    bool controlStaysDown;
    bool pastes;
  } cases[] = {
      {"Control down", vk::kControl, false, true, false, false},
      {"V down", vk::kV, false, true, false, false},
      {"V up", vk::kV, true, false, false, true},
      {"Control up", vk::kControl, true, false, true, true},
  };
  for (const auto& c : cases) {
    platform::sim::SimKeyboard keys{desktop, clipboard};
    const platform::WindowId window = desktop.OpenWindow(desktop.OwnProcessId());
    desktop.SetForeground(window);
    keys.FailInjected(c.key, c.keyUp, "The parameter is incorrect.");

    const Result<> result = Paste(keys);
    EXPECT_EQ(result.has_value(), !c.wantError) << c.name;
    EXPECT_EQ(result ? "" : result.error().message, c.wantError ? "The parameter is incorrect." : "") << c.name;
    EXPECT_EQ(keys.IsKeyDown(vk::kControl), c.controlStaysDown) << c.name;
    EXPECT_EQ(keys.TextOf(window), c.pastes ? "pasted text" : "") << c.name;
  }
}

// The cases imply a 5 ms poll: ready on the third look waits 10 ms, and never ready within 100 ms
// makes 20 calls. A zero or negative time-out becomes 300 ms. Without a check, the wait lasts the
// whole time-out and makes no calls.
TEST(WaitUntilClipboardReadyTest, WaitsOnVirtualTimeUntilReadyOrTimedOut) {
  const struct {
    const char* name;
    bool withCheck;
    int readyOnCall;  // 0: never
    TaskRunner::Duration timeout;
    TaskRunner::Duration wantWaited;
    int wantCalls;
  } cases[] = {
      {"ready at once", true, 1, 100ms, 0ms, 1},
      {"ready on the third look", true, 3, 100ms, 10ms, 3},
      {"never ready", true, 0, 100ms, 100ms, 20},
      {"never ready, no time-out", true, 0, 0ms, 300ms, 60},
      {"never ready, negative time-out", true, 0, -1ms, 300ms, 60},
      {"no check", false, 0, 50ms, 50ms, 0},
      {"no check, no time-out", false, 0, 0ms, 0ms, 0},
  };
  for (const auto& c : cases) {
    ManualTaskRunner runner;
    int calls = 0;
    std::function<bool()> check;
    if (c.withCheck) check = [&] { return ++calls == c.readyOnCall; };
    std::optional<TaskRunner::Duration> waited;
    runner.Start([&](std::stop_token stop) {
      const auto start = runner.clock().Monotonic();
      WaitUntilClipboardReady(runner, check, c.timeout, stop);
      waited = runner.clock().Monotonic() - start;
    });
    runner.Advance(1s);
    EXPECT_EQ(waited, c.wantWaited) << c.name;
    EXPECT_EQ(calls, c.wantCalls) << c.name;
  }
}

// The task waits for 1 s without a stop token. WaitForSleepers ensures it is asleep before
// Shutdown, and the wait must already have returned when Shutdown does.
TEST(WaitUntilClipboardReadyTest, ShutDownEndsTheWait) {
  ManualTaskRunner runner;
  bool returned = false;
  runner.Start([&](std::stop_token) {
    WaitUntilClipboardReady(runner, [] { return false; }, 1s);
    returned = true;
  });
  runner.WaitForSleepers(1);
  runner.Shutdown();
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace kv::paste
