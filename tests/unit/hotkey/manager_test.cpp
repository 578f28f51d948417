/*
 * Drives Manager through the simulated desktop from the fixture. SetHotkeys parses the toggle,
 * plain-paste and paste-previous bindings and registers them at once. EnsureStarted installs the
 * keyboard hook and registers only what is still missing. Suspend and Resume nest, with
 * re-registration delayed on the ManualTaskRunner clock, and Stop undoes both. Each test reads the
 * outcome from the sim hotkey table (Live), the captured log, the action counters, LastApplyError
 * and ShortcutsReady; actions run as tasks, so tests that press keys call Settle first.
 */
#include "hotkey/manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "shortcuts_fixture.h"

namespace kv::hotkey::testing {
namespace {

using namespace std::chrono_literals;
using platform::HotkeyChord;
namespace mod = platform::hotkey_mod;

// The first field is the registration id, which follows action order in every expectation here: 1
// for the toggle, 2 for plain paste, 3 for paste previous.
constexpr HotkeyChord kAltC{1, mod::kAlt, 'C'};
constexpr HotkeyChord kCtrlShiftV{2, mod::kControl | mod::kShift, 'V'};
constexpr HotkeyChord kCtrlShiftB{3, mod::kControl | mod::kShift, 'B'};
// What a fresh fixture Manager registers on EnsureStarted when SetHotkeys was never called, as the
// suspend, start and failure tests expect.
const std::vector<HotkeyChord> kDefaults{kAltC, kCtrlShiftV, kCtrlShiftB};

using ManagerTest = ShortcutsTest;

// Each case builds its own Desk, so a chord taken with OwnElsewhere in one case cannot be refused
// in the next.
TEST(ManagerApply, RegistersWhatParsesAndReportsEveryFailure) {
  // ownedElsewhere chords are taken by another program before the apply, so registering them is
  // refused; wantErr is the joined text that both the Result and LastApplyError must carry.
  const struct {
    const char* name;
    std::string toggle, plain, previous;
    std::vector<HotkeyChord> ownedElsewhere;
    std::vector<HotkeyChord> wantLive;
    std::string wantErr;
    bool wantReady;  // once started
  } cases[] = {
      {"defaults", "Alt+C", "Control+Shift+V", "Control+Shift+B", {}, kDefaults, "", true},
      {"aliases are normalised", "alt + c", "ctrl+shift+v", "", {}, {kAltC, kCtrlShiftV}, "", true},
      {"double tap is not registered", "DoubleAlt", "Control+Shift+V", "", {}, {kCtrlShiftV}, "", true},
      {"win and command are one flag",
       "Super+Shift+K",
       "Command+F2",
       "",
       {},
       {{1, mod::kWin | mod::kShift, 'K'}, {2, mod::kWin, 0x71}},
       "",
       true},
      {"owned by another program",
       "Alt+C",
       "Control+Shift+V",
       "Control+Shift+B",
       {kAltC},
       {kCtrlShiftV, kCtrlShiftB},
       "打开/关闭面板=Alt+C: Hot key is already registered.",
       false},
      {"parse failures first, then refusals, each in action order",
       "Alt+C",
       "Control+Shift+Nope",
       "A",
       {kAltC},
       {},
       "纯文本粘贴=Control+Shift+Nope: unsupported key \"Nope\"; 粘贴上一项=A: modifier required; "
       "打开/关闭面板=Alt+C: Hot key is already registered.",
       false},
  };
  for (const auto& c : cases) {
    Desk d;
    for (const HotkeyChord& chord : c.ownedElsewhere) d.hotkeys.OwnElsewhere(chord.mods, chord.key);
    // SetHotkeys registers even before start, which is why a refusal already shows in its own
    // Result.
    const Result<> applied = d.manager.SetHotkeys(c.toggle, c.plain, c.previous, false);
    // Starting must succeed even when the apply failed; readiness is checked after it because a
    // double-tap toggle needs the hook.
    ASSERT_TRUE(d.manager.EnsureStarted()) << c.name;

    EXPECT_EQ(d.hotkeys.Live(), c.wantLive) << c.name;
    EXPECT_EQ(d.manager.LastApplyError(), c.wantErr) << c.name;
    // An ok Result maps to an empty text, so success and failure compare against the same wantErr.
    EXPECT_EQ(applied ? "" : applied.error().message, c.wantErr) << c.name;
    // In this table any parse failure or refusal leaves readiness false, and a double-tap toggle
    // with nothing refused leaves it true.
    EXPECT_EQ(d.manager.ShortcutsReady(), c.wantReady) << c.name;
  }
}

// The last argument turns the Win+V takeover on, and that is logged first. Parse failures are
// logged as skipped and refusals as register failed, both under the action's display name, while a
// successful registration logs the internal name open_panel.
TEST_F(ManagerTest, ApplyLogsEachOutcome) {
  // Makes the paste-previous chord refused, so the apply logs one line of each kind.
  hotkeys.OwnElsewhere(mod::kControl | mod::kShift, 'B');
  (void)manager.SetHotkeys("Alt+C", "Shift+Nope", "Control+Shift+B", true);

  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "hotkey: Win+V takeover enabled=true",
                            "hotkey: skip 纯文本粘贴=Shift+Nope: unsupported key \"Nope\"",
                            "hotkey: registered open_panel=Alt+C",
                            "hotkey: register failed 粘贴上一项=Control+Shift+B: Hot key is already registered.",
                        }));

  (void)manager.SetHotkeys("DoubleControl", "", "", false);
  // Empty plain and previous bindings log nothing, and a double-tap toggle gets its own double-tap
  // line instead of a hotkey registration.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "hotkey: Win+V takeover enabled=false",
                            "hotkey: double-tap registered open_panel=DoubleControl",
                        }));
}

// The start-up sets the stored bindings, then starts the manager: a chord
// registered by the first is not registered again, a refused one is retried.
TEST_F(ManagerTest, StartingRegistersOnlyWhatIsNotRegisteredYet) {
  (void)manager.SetHotkeys("Alt+C", "", "", false);
  (void)log.Take();
  // Alt+C was already registered by SetHotkeys, so starting logs only the hook line and adds no
  // second registration.
  ASSERT_TRUE(manager.EnsureStarted());
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "hotkey: Windows LL hook started (Ctrl+V queue / optional Win+V / double-tap)",
                        }));
  EXPECT_EQ(hotkeys.Live(), (std::vector<HotkeyChord>{kAltC}));
  EXPECT_TRUE(manager.ShortcutsReady());
  // Stop clears the live set, so the second half starts with nothing registered.
  manager.Stop();

  // Makes the registration call fail for the next SetHotkeys; the empty text two lines down turns
  // the failure off again.
  hotkeys.FailReplace("PostThreadMessage: Invalid thread identifier.");
  (void)manager.SetHotkeys("Alt+C", "", "", false);
  hotkeys.FailReplace("");
  (void)log.Take();
  ASSERT_TRUE(manager.EnsureStarted());
  // The refused apply left Alt+C unregistered, so EnsureStarted registers it now as its last
  // logged step.
  EXPECT_EQ(log.Take().back(), "hotkey: registered open_panel=Alt+C");
  EXPECT_EQ(hotkeys.Live(), (std::vector<HotkeyChord>{kAltC}));
}

// When the registration call fails as a whole, the apply is rejected and the error text comes back
// verbatim. Readiness drops, and the chords that were live before the call stay registered rather
// than being partly replaced.
TEST_F(ManagerTest, UnreachableRegistrationThreadFailsTheApplyAndKeepsTheLiveSet) {
  ASSERT_TRUE(manager.EnsureStarted());
  hotkeys.FailReplace("PostThreadMessage: Invalid thread identifier.");

  const Result<> applied = manager.SetHotkeys("Alt+X", "", "", false);

  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message, "PostThreadMessage: Invalid thread identifier.");
  EXPECT_EQ(manager.LastApplyError(), "PostThreadMessage: Invalid thread identifier.");
  EXPECT_FALSE(manager.ShortcutsReady());
  EXPECT_EQ(hotkeys.Live(), kDefaults);
}

TEST_F(ManagerTest, DoubleTapToggleIsReadyOnlyOnceStarted) {
  ASSERT_TRUE(manager.SetHotkeys("DoubleAlt", "Control+Shift+V", "", false));
  // With a double-tap toggle no hotkey can be refused, yet readiness waits for the hook that
  // tracks the taps.
  EXPECT_FALSE(manager.ShortcutsReady()) << "the tracker needs the hook";
  ASSERT_TRUE(manager.EnsureStarted());
  EXPECT_TRUE(manager.ShortcutsReady());
  // Only plain paste becomes a hotkey; the empty previous binding registers nothing.
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{kCtrlShiftV});
}

TEST_F(ManagerTest, RegisteredChordsStartTheirActionsOnceEach) {
  ASSERT_TRUE(manager.EnsureStarted());
  keyboard.Press(vk::kAlt);
  keyboard.Press('C');
  keyboard.Press('C');  // held: auto-repeat
  keyboard.Release('C');
  keyboard.Release(vk::kAlt);
  Chord({vk::kControl, vk::kShift}, 'V');
  Chord({vk::kControl, vk::kShift}, 'B');
  Settle();

  // One toggle despite the repeated press of C while Alt was held.
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(plainPastes, 1);
  EXPECT_EQ(previousPastes, 1);
  // Registered chords are consumed, so the foreground editor receives none of the three.
  EXPECT_EQ(EditorChords(), std::vector<std::string>{});
  const std::vector<std::string> lines = log.Take();
  // Each action must log its fired line exactly once.
  for (const char* fired : {"hotkey: toggle panel fired", "hotkey: plain paste fired", "hotkey: paste previous fired"}) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), fired), 1) << fired;
  }
}

TEST_F(ManagerTest, ChordWithoutCallbackDoesNothing) {
  // With the plain-paste callback cleared, the chord yields neither a count nor a fired log line.
  manager.SetOnPastePlain({});
  ASSERT_TRUE(manager.EnsureStarted());
  (void)log.Take();
  Chord({vk::kControl, vk::kShift}, 'V');
  Settle();

  EXPECT_EQ(plainPastes, 0);
  EXPECT_EQ(log.Take(), std::vector<std::string>{});
}

// The first Suspend unregisters at once, and nested calls are counted. Only the Resume that closes
// the last open suspension schedules re-registration, kResumeDelay later.
TEST_F(ManagerTest, NestedSuspendsRegisterAgainOnlyAfterTheLastResume) {
  ASSERT_TRUE(manager.EnsureStarted());
  manager.Suspend();
  manager.Suspend();
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{});
  manager.Resume();
  runner.Advance(1s);
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{}) << "one suspension is still open";
  EXPECT_TRUE(manager.ShortcutsReady()) << "ready while suspended";

  manager.Resume();
  // Re-registration is due exactly kResumeDelay after the last Resume, and not one millisecond
  // before.
  runner.Advance(kResumeDelay - 1ms);
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{});
  runner.Advance(1ms);
  EXPECT_EQ(hotkeys.Live(), kDefaults);
  EXPECT_TRUE(manager.ShortcutsReady());
  const std::vector<std::string> lines = log.Take();
  // Only the first of the nested Suspend calls logs the suspension.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "hotkey: suspended (recording)"), 1);
  EXPECT_EQ(lines.back(), "hotkey: resumed");
}

// A Suspend issued before the pending re-registration runs cancels it, so only the newest Resume's
// timer may register.
TEST_F(ManagerTest, SuspendSoonAfterResumeCancelsTheReregistration) {
  ASSERT_TRUE(manager.EnsureStarted());
  manager.Suspend();
  manager.Resume();
  // The second Resume lands at 100 ms, so its deadline is kResumeDelay + 100 ms, while the first
  // Resume's deadline was kResumeDelay.
  runner.Advance(100ms);
  manager.Suspend();
  manager.Resume();
  runner.Advance(kResumeDelay - 1ms);  // past the first resume's moment
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{}) << "only the newest resume re-registers";
  runner.Advance(1ms);
  EXPECT_EQ(hotkeys.Live(), kDefaults);

  manager.Suspend();
  manager.Resume();
  // Suspending again before the delay ends leaves nothing registered, even a full second later.
  manager.Suspend();
  runner.Advance(1s);
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{}) << "suspended again before the delay ran out";
}

TEST_F(ManagerTest, SetHotkeysWhileSuspendedTakesEffectOnResume) {
  ASSERT_TRUE(manager.EnsureStarted());
  manager.Suspend();
  // While suspended, the new bindings and the takeover flag are only stored: nothing is registered
  // and the hook's interest stays empty.
  ASSERT_TRUE(manager.SetHotkeys("Alt+Q", "", "", true));
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{});
  EXPECT_EQ(hookPort.Interest(), platform::HookInterest{}) << "takeover stays off while suspended";

  manager.Resume();
  // Resume applies the stored set: Alt+Q takes id 1 as the toggle, and the hook now watches Win+V.
  runner.Advance(kResumeDelay);
  EXPECT_EQ(hotkeys.Live(), (std::vector<HotkeyChord>{{1, mod::kAlt, 'Q'}}));
  EXPECT_TRUE(hookPort.Interest().winV);
}

TEST_F(ManagerTest, ResumeWithoutSuspendOnlyLogs) {
  ASSERT_TRUE(manager.EnsureStarted());
  (void)log.Take();
  // A Resume with no open Suspend only logs a line, and the count stays at zero.
  manager.Resume();
  runner.Advance(1s);
  EXPECT_EQ(log.Take(), std::vector<std::string>{"hotkey: resume without active suspend"});
  EXPECT_EQ(hotkeys.Live(), kDefaults);

  manager.Suspend();
  manager.Resume();
  runner.Advance(kResumeDelay);
  EXPECT_EQ(hotkeys.Live(), kDefaults) << "the count did not go below zero";
}

TEST_F(ManagerTest, StartsOnlyWithTheHook) {
  // A hook that cannot install fails the start with a fixed message rather than the system text,
  // leaves the manager inactive and registers no hotkeys.
  hookPort.FailInstall("Access is denied.");
  const Result<> started = manager.EnsureStarted();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "hotkey: failed to install keyboard hook");
  EXPECT_FALSE(manager.Active());
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{});

  hookPort.FailInstall("");
  // Start, like EnsureStarted, installs the hook and registers the defaults once installation
  // succeeds.
  ASSERT_TRUE(manager.Start());
  EXPECT_TRUE(manager.Active());
  EXPECT_TRUE(hookPort.Installed());
  EXPECT_EQ(hotkeys.Live(), kDefaults);
}

TEST_F(ManagerTest, EnsureStartedOnAnActiveManagerChangesNothing) {
  ASSERT_TRUE(manager.EnsureStarted());
  (void)log.Take();
  hotkeys.OwnElsewhere(mod::kAlt, 'C');  // a re-apply would now fail
  // An active manager returns success without re-applying, so the newly refused Alt+C produces no
  // log line and no error.
  ASSERT_TRUE(manager.EnsureStarted());
  EXPECT_EQ(log.Take(), std::vector<std::string>{});
  EXPECT_EQ(manager.LastApplyError(), "");
}

// Starting while suspended makes the manager active but holds registration until Resume plus
// kResumeDelay.
TEST_F(ManagerTest, StartWhileSuspendedWaitsForResume) {
  manager.Suspend();
  ASSERT_TRUE(manager.EnsureStarted());
  EXPECT_TRUE(manager.Active());
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{});
  manager.Resume();
  runner.Advance(kResumeDelay);
  EXPECT_EQ(hotkeys.Live(), kDefaults);
}

TEST_F(ManagerTest, StopUnregistersAndRemovesTheHook) {
  ASSERT_TRUE(manager.SetHotkeys("Alt+C", "", "", true));
  ASSERT_TRUE(manager.EnsureStarted());
  manager.Stop();
  // Runs any pending report from the stopped hook before the checks.
  Settle();

  EXPECT_FALSE(manager.Active());
  EXPECT_FALSE(hookPort.Installed());
  EXPECT_EQ(hotkeys.Live(), std::vector<HotkeyChord>{});
  Chord({vk::kLeftWin}, 'V');
  Chord({vk::kAlt}, 'C');
  Settle();
  EXPECT_EQ(toggles, 0);
  // With the hook removed and nothing registered, Win+V and Alt+C reach the editor as ordinary
  // chords and the toggle count stays zero.
  EXPECT_EQ(EditorChords(), (std::vector<std::string>{"Win+V", "Alt+C"}));
}

TEST_F(ManagerTest, RestartRightAfterStopStaysActive) {
  ASSERT_TRUE(manager.EnsureStarted());
  manager.Stop();
  ASSERT_TRUE(manager.EnsureStarted());
  Settle();  // the stopped hook's report arrives after the restart
  // The late end report belongs to the old hook, so it must not clear Active or the new
  // installation.
  EXPECT_TRUE(manager.Active());
  EXPECT_TRUE(hookPort.Installed());
}

TEST_F(ManagerTest, HookEndingByItselfMakesTheManagerStartable) {
  ASSERT_TRUE(manager.EnsureStarted());
  // Ends the hook without Stop; once its report runs, the manager is inactive and EnsureStarted
  // installs a fresh hook.
  hookPort.EndHookThread();
  Settle();
  EXPECT_FALSE(manager.Active());
  EXPECT_EQ(log.Take().back(), "hotkey: Windows LL hook stopped");

  ASSERT_TRUE(manager.EnsureStarted());
  EXPECT_TRUE(manager.Active());
  EXPECT_TRUE(hookPort.Installed());
  EXPECT_EQ(log.Take().front(), "hotkey: Windows LL hook started (Ctrl+V queue / optional Win+V / double-tap)");
}

}  // namespace
}  // namespace kv::hotkey::testing
