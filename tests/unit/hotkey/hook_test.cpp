/*
 * Tests the keyboard hook through ShortcutsTest and its Desk, which connect a keyboard, a hook
 * port, a task runner and a log to a shortcut manager. They also count toggles, queue pastes and
 * plain pastes. Keys pressed there pass through the hook. Swallowed lists what the hook kept back,
 * EditorChords lists what reached the editor, and Settle runs pending work before the checks. The
 * cases cover Control+V going to the paste queue, Win+V takeover, the interest flags reported to
 * the port, and double-tap timing.
 */
#include "hotkey/hook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/keyboard_hook_port.h"
#include "shortcuts_fixture.h"

namespace kv::hotkey::testing {
namespace {

using namespace std::chrono_literals;
using platform::HookInterest;
using platform::KeyEvent;
using platform::kNoOpKey;

constexpr VirtualKey kTab = 0x09;

class HookTest : public ShortcutsTest {
 protected:
  // Every HookTest case starts with the manager already started.
  HookTest() { EXPECT_TRUE(manager.EnsureStarted()); }

  // None of these chords is Control+V, so they never clash with the queue paste.
  void TakeOverWinV() { ASSERT_TRUE(manager.SetHotkeys("Alt+C", "Control+Shift+V", "Control+Shift+B", true)); }
};

// The hook keeps back only the V key-down, and only when Control is the sole modifier, the queue
// wants the paste and no paste sequence is running. The V key-up and the modifiers always pass.
// Control+Shift+V goes to its registered plain-paste action whether or not the queue is on.
TEST(QueuePaste, ControlVGoesToTheQueueOnlyWhenItWantsIt) {
  const struct {
    const char* name;
    std::vector<VirtualKey> held;
    bool queueOn;
    bool suppressed;
    int wantQueuePastes;
    int wantPlainPastes;  // the registered Control+Shift+V
    std::vector<std::string> wantEditor;
  } cases[] = {
      {"queue on", {vk::kControl}, true, false, 1, 0, {}},
      {"right Control", {vk::kRightControl}, true, false, 1, 0, {}},
      // Any modifier beyond Control makes another chord: the plain paste's,
      // or the application's own.
      {"Shift held too: the plain paste chord", {vk::kControl, vk::kShift}, true, false, 0, 1, {}},
      {"Alt held too", {vk::kLeftControl, vk::kLeftAlt}, true, false, 0, 0, {"Control+Alt+V"}},
      {"queue off", {vk::kControl}, false, false, 0, 0, {"Control+V"}},
      {"queue off, Shift held: the plain paste chord", {vk::kControl, vk::kShift}, false, false, 0, 1, {}},
      {"paste sequence running", {vk::kControl}, true, true, 0, 0, {"Control+V"}},
      {"no Control", {}, true, false, 0, 0, {"V"}},
      {"Shift without Control", {vk::kShift}, true, false, 0, 0, {"Shift+V"}},
  };
  for (const auto& c : cases) {
    Desk d;
    ASSERT_TRUE(d.manager.EnsureStarted());
    d.queueOn = c.queueOn;
    d.hook.SuppressCmdV(c.suppressed);
    d.Chord(c.held, 'V');
    d.Settle();

    EXPECT_EQ(d.queuePastes, c.wantQueuePastes) << c.name;
    EXPECT_EQ(d.plainPastes, c.wantPlainPastes) << c.name;
    EXPECT_EQ(d.EditorChords(), c.wantEditor) << c.name;
    const std::vector<KeyEvent> swallowed = d.keyboard.Swallowed();
    if (c.wantQueuePastes > 0) {
      EXPECT_EQ(swallowed, (std::vector<KeyEvent>{{'V', false, false}})) << c.name << ": only the V key-down";
    } else {
      EXPECT_EQ(swallowed, std::vector<KeyEvent>{}) << c.name;
    }
  }
}

// Each V key-down starts one queue paste, while the V key-ups and both Control events still reach
// the system. Nothing is typed into the editor, and V is not left held down.
TEST_F(HookTest, EachControlVPastesTheNextHeadAndTheModifiersPass) {
  queueOn = true;
  keyboard.Press(vk::kControl);
  Tap('V');
  Tap('V');
  keyboard.Release(vk::kControl);
  Settle();

  EXPECT_EQ(queuePastes, 2);
  EXPECT_EQ(keyboard.TextOf(editor), "");
  EXPECT_FALSE(keyboard.IsKeyDown('V'));
  EXPECT_EQ(keyboard.Events(), (std::vector<KeyEvent>{{vk::kControl, false, false},
                                                      {'V', true, false},
                                                      {'V', true, false},
                                                      {vk::kControl, true, false}}));
}

// Keys sent with SendKey are skipped by the hook, so the editor gets an ordinary paste of "clip"
// and the queue is never asked.
TEST_F(HookTest, OwnInjectedControlVNeverTriggersTheQueue) {
  queueOn = true;
  ASSERT_TRUE(keyboard.SendKey(vk::kControl, false));
  ASSERT_TRUE(keyboard.SendKey('V', false));
  ASSERT_TRUE(keyboard.SendKey('V', true));
  ASSERT_TRUE(keyboard.SendKey(vk::kControl, true));
  Settle();

  EXPECT_EQ(queuePastes, 0);
  EXPECT_EQ(keyboard.TextOf(editor), "clip");
}

// A key-down swallowed without a paste started for it would be a lost paste.
TEST_F(HookTest, ControlVPassesWhenNoQueuePasteStarts) {
  // With no paste callback set, no queue paste can start, so V is let through rather than lost.
  manager.SetOnPasteQueueHead({});
  queueOn = true;
  Chord({vk::kControl}, 'V');
  Settle();
  EXPECT_EQ(EditorChords(), std::vector<std::string>{"Control+V"});
  EXPECT_EQ(keyboard.Swallowed(), std::vector<KeyEvent>{});
}

// The held V repeats its key-down, and every repeat and the final release are swallowed, yet the
// toggle fires once per press. A no-op key pressed and released between the Win down and up
// appears in Events, and the Start menu count stays at zero.
TEST_F(HookTest, WinVTogglesOnceHoweverLongVIsHeld) {
  TakeOverWinV();
  keyboard.Press(vk::kLeftWin);
  keyboard.Press('V');
  keyboard.Press('V');
  keyboard.Press('V');
  keyboard.Release('V');
  keyboard.Release(vk::kLeftWin);
  Settle();

  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(keyboard.Swallowed(), (std::vector<KeyEvent>{{'V', false, false},
                                                         {'V', false, false},
                                                         {'V', false, false},
                                                         {'V', true, false}}));
  EXPECT_EQ(keyboard.Events(), (std::vector<KeyEvent>{{vk::kLeftWin, false, false},
                                                      {kNoOpKey, false, true},
                                                      {kNoOpKey, true, true},
                                                      {vk::kLeftWin, true, false}}));
  EXPECT_EQ(keyboard.StartMenuOpens(), 0);
  EXPECT_EQ(EditorChords(), std::vector<std::string>{});

  Chord({vk::kRightWin}, 'V');
  Settle();
  EXPECT_EQ(toggles, 2) << "a new press of V toggles again";
}

TEST_F(HookTest, WinVWithoutTakeoverReachesTheSystem) {
  Chord({vk::kLeftWin}, 'V');
  Settle();
  EXPECT_EQ(toggles, 0);
  EXPECT_EQ(EditorChords(), std::vector<std::string>{"Win+V"});
  EXPECT_EQ(keyboard.Swallowed(), std::vector<KeyEvent>{});
}

// With Win and Control both held, the Win+V takeover handles the press and the queue gets nothing.
TEST_F(HookTest, WinTestComesBeforeTheQueue) {
  TakeOverWinV();
  queueOn = true;
  Chord({vk::kLeftWin, vk::kControl}, 'V');
  Settle();
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(queuePastes, 0);
}

// The first flag follows whether the queue wants Control+V and paste is not suppressed, and the
// second follows the Win+V takeover. Each change is signalled to the port. Suspend clears only the
// takeover, and Stop clears both.
TEST_F(HookTest, InterestFollowsQueueSuppressionAndTakeover) {
  const int signals = hookPort.InterestSignals();
  EXPECT_EQ(hookPort.Interest(), (HookInterest{false, false}));
  queueOn = true;
  EXPECT_EQ(hookPort.Interest(), (HookInterest{true, false}));
  hook.SuppressCmdV(true);
  EXPECT_EQ(hookPort.Interest(), (HookInterest{false, false}));
  EXPECT_EQ(hookPort.InterestSignals(), signals + 1);
  hook.SuppressCmdV(false);
  TakeOverWinV();
  EXPECT_EQ(hookPort.Interest(), (HookInterest{true, true}));
  EXPECT_GE(hookPort.InterestSignals(), signals + 3);

  manager.Suspend();
  EXPECT_EQ(hookPort.Interest(), (HookInterest{true, false})) << "the queue still pastes while recording";
  manager.Stop();
  EXPECT_EQ(hookPort.Interest(), HookInterest{}) << "no hook";
}

// One step of a key script: press or release a key, or let time pass.
struct Step {
  enum Op { kPress, kRelease, kTap, kWait } op;
  VirtualKey key = 0;
  std::chrono::milliseconds wait{0};
};

Step Press(VirtualKey key) { return {Step::kPress, key}; }
Step Release(VirtualKey key) { return {Step::kRelease, key}; }
Step Tap(VirtualKey key) { return {Step::kTap, key}; }
Step Wait(std::chrono::milliseconds ms) { return {Step::kWait, 0, ms}; }

// Two taps toggle when their releases are at most 400 ms apart. Left, right and generic codes
// count as one modifier, and a completed pair starts over, so four taps toggle twice. While Alt is
// held, Tab, Shift or Win spoil that tap but Control does not, and keys pressed while Alt is up
// change nothing.
TEST(DoubleTap, TogglesForTwoCleanTapsWithin400ms) {
  const VirtualKey alt = vk::kLeftAlt;
  const struct {
    const char* name;
    const char* binding;
    std::vector<Step> script;
    int wantToggles;
  } cases[] = {
      {"300 ms", "DoubleAlt", {Tap(alt), Wait(300ms), Tap(alt)}, 1},
      {"450 ms", "DoubleAlt", {Tap(alt), Wait(450ms), Tap(alt)}, 0},
      {"exactly 400 ms", "DoubleAlt", {Tap(alt), Wait(400ms), Tap(alt)}, 1},
      {"401 ms", "DoubleAlt", {Tap(alt), Wait(401ms), Tap(alt)}, 0},
      {"late second tap starts a new pair", "DoubleAlt", {Tap(alt), Wait(450ms), Tap(alt), Wait(300ms), Tap(alt)}, 1},
      {"window runs from release to release",
       "DoubleAlt",
       {Press(alt), Wait(1000ms), Release(alt), Wait(300ms), Press(alt), Wait(1000ms), Release(alt)},
       0},
      {"long holds, quick releases",
       "DoubleAlt",
       {Press(alt), Wait(1000ms), Release(alt), Press(alt), Wait(400ms), Release(alt)},
       1},
      {"left then right Alt", "DoubleAlt", {Tap(vk::kLeftAlt), Wait(100ms), Tap(vk::kRightAlt)}, 1},
      {"generic Alt code", "DoubleAlt", {Tap(vk::kAlt), Tap(vk::kAlt)}, 1},
      {"three taps", "DoubleAlt", {Tap(alt), Tap(alt), Tap(alt)}, 1},
      {"four taps", "DoubleAlt", {Tap(alt), Tap(alt), Tap(alt), Tap(alt)}, 2},
      {"Alt+Tab between clean taps",
       "DoubleAlt",
       {Tap(alt), Wait(100ms), Press(alt), Tap(kTab), Release(alt), Wait(100ms), Tap(alt)},
       1},
      {"Alt+Tab is no tap", "DoubleAlt", {Press(alt), Tap(kTab), Release(alt), Tap(alt)}, 0},
      {"Control inside Alt is clean",
       "DoubleAlt",
       {Press(alt), Tap(vk::kLeftControl), Release(alt), Tap(alt)},
       1},
      {"Shift inside Alt spoils", "DoubleAlt", {Press(alt), Tap(vk::kShift), Release(alt), Tap(alt)}, 0},
      {"Win inside Alt spoils", "DoubleAlt", {Press(alt), Tap(vk::kLeftWin), Release(alt), Tap(alt)}, 0},
      {"keys while Alt is up change nothing", "DoubleAlt", {Tap(alt), Tap('A'), Tap(alt)}, 1},
      {"Control taps for DoubleAlt", "DoubleAlt", {Tap(vk::kControl), Tap(vk::kControl)}, 0},
      {"DoubleControl", "DoubleControl", {Tap(vk::kLeftControl), Wait(200ms), Tap(vk::kRightControl)}, 1},
      {"Alt taps for DoubleControl", "DoubleControl", {Tap(alt), Tap(alt)}, 0},
      {"chord toggle", "Alt+C", {Tap(alt), Tap(alt)}, 0},
  };
  for (const auto& c : cases) {
    Desk d;
    ASSERT_TRUE(d.manager.SetHotkeys(c.binding, "", "", false)) << c.name;
    ASSERT_TRUE(d.manager.EnsureStarted()) << c.name;
    for (const Step& step : c.script) {
      switch (step.op) {
        case Step::kPress: d.keyboard.Press(step.key); break;
        case Step::kRelease: d.keyboard.Release(step.key); break;
        case Step::kTap: d.Tap(step.key); break;
        // Waiting advances the runner's clock, which is what the 400 ms window is measured
        // against.
        case Step::kWait: d.runner.Advance(step.wait); break;
      }
    }
    d.Settle();
    EXPECT_EQ(d.toggles, c.wantToggles) << c.name;
  }
}

// While suspended, double taps are ignored. After Resume they count again only once kResumeDelay
// has passed.
TEST_F(HookTest, DoubleTapLogsAndDoesNothingWhileSuspended) {
  ASSERT_TRUE(manager.SetHotkeys("DoubleAlt", "", "", false));
  Tap(vk::kAlt);
  Tap(vk::kAlt);
  Settle();
  EXPECT_EQ(toggles, 1);
  const std::vector<std::string> lines = log.Take();
  // The last two log lines show the double tap being recognised and then the toggle firing.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"hotkey: double-tap DoubleAlt", "hotkey: toggle panel fired"}));

  manager.Suspend();
  Tap(vk::kAlt);
  Tap(vk::kAlt);
  Settle();
  EXPECT_EQ(toggles, 1);

  manager.Resume();
  runner.Advance(kResumeDelay);
  Tap(vk::kAlt);
  Tap(vk::kAlt);
  Settle();
  EXPECT_EQ(toggles, 2);
}

}  // namespace
}  // namespace kv::hotkey::testing
