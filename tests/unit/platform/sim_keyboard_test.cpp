/*
 * Tests the simulated keyboard, which keeps key state from user presses and injected events and
 * logs both. It hands each event to an optional hook that may swallow it, and offers non-modifier
 * key-downs to an optional chord handler that may claim them. Chords left over reach the
 * foreground window. Control alone with V pastes the clipboard text into that window, and a lone
 * Win tap counts as a Start menu open. The fixture fills the clipboard with "hello" and focuses an
 * editor window.
 */
#include "platform/sim/keyboard.h"

#include <gtest/gtest.h>

#include "platform/hotkey_port.h"

#include <string>
#include <vector>

namespace kv::platform::sim {
namespace {

// Only the text matters to the keyboard.
class TextClipboard final : public ClipboardPort {
 public:
  // The whole clipboard state: ReadText returns it and WriteText overwrites it.
  std::string text;

  Result<> Init() override { return {}; }
  uint32_t SequenceNumber() override { return 0; }
  bool HasPrivacyMarker() override { return false; }
  std::string ReadText() override { return text; }
  void WriteText(std::string_view t) override { text = t; }
  bool RunListener(std::stop_token, const std::function<void()>&) override { return false; }
};

class SimKeyboardTest : public ::testing::Test {
 protected:
  SimKeyboardTest() {
    clipboard.text = "hello";
    desktop.SetForeground(editor);
  }

  // Injects a down then an up through SendKey; a failed ASSERT returns only from this helper, not
  // from the test.
  void Tap(VirtualKey key) {
    ASSERT_TRUE(keyboard.SendKey(key, false));
    ASSERT_TRUE(keyboard.SendKey(key, true));
  }

  SimDesktop desktop;
  TextClipboard clipboard;
  SimKeyboard keyboard{desktop, clipboard};
  const WindowId editor = desktop.OpenWindow(desktop.StartProcess("editor"));
};

// Left and right Control are both named Control. Any extra modifier still delivers the chord to
// the window but stops the paste, and V alone pastes nothing.
TEST_F(SimKeyboardTest, OnlyControlAloneWithVPastes) {
  const struct {
    const char* name;
    std::vector<VirtualKey> held;  // by the user
    std::string chord;
    bool pastes;
  } cases[] = {
      {"Control", {vk::kControl}, "Control+V", true},
      {"right Control", {vk::kRightControl}, "Control+V", true},
      {"Control and Shift", {vk::kControl, vk::kShift}, "Control+Shift+V", false},
      {"Control and left Alt", {vk::kControl, vk::kLeftAlt}, "Control+Alt+V", false},
      {"Control and Win", {vk::kControl, vk::kLeftWin}, "Control+Win+V", false},
      {"no modifier", {}, "V", false},
  };
  for (const auto& c : cases) {
    // A fresh window of the program's own process per case keeps each case's chords and text
    // apart.
    const WindowId target = desktop.OpenWindow(desktop.OwnProcessId());
    desktop.SetForeground(target);
    for (const VirtualKey k : c.held) keyboard.Press(k);
    Tap(vk::kV);
    for (const VirtualKey k : c.held) keyboard.Release(k);

    EXPECT_EQ(keyboard.ChordsReceived(target), std::vector<std::string>{c.chord}) << c.name;
    EXPECT_EQ(keyboard.TextOf(target), c.pastes ? "hello" : "") << c.name;
  }
}

TEST_F(SimKeyboardTest, PastesGoToTheForegroundWindowOnly) {
  // Control stays held over four taps. The first two paste into the editor, appending to "hello
  // again". The third goes to the other window, and with foreground 0 the last reaches no window
  // at all.
  keyboard.Press(vk::kControl);
  Tap(vk::kV);
  clipboard.text = " again";
  Tap(vk::kV);
  const WindowId other = desktop.OpenWindow(desktop.StartProcess("other"));
  desktop.SetForeground(other);
  Tap(vk::kV);
  desktop.SetForeground(0);
  Tap(vk::kV);
  keyboard.Release(vk::kControl);

  EXPECT_EQ(keyboard.TextOf(editor), "hello again");
  EXPECT_EQ(keyboard.ChordsReceived(editor), (std::vector<std::string>{"Control+V", "Control+V"}));
  EXPECT_EQ(keyboard.TextOf(other), " again");
  EXPECT_EQ(keyboard.ChordsReceived(0), std::vector<std::string>{});
}

TEST_F(SimKeyboardTest, KeyStateFollowsUserAndInjectedEvents) {
  // The user's left Shift makes the generic Shift read as down, and the injected generic Shift
  // release later lets go of it.
  keyboard.Press(vk::kLeftShift);
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kShift));
  ASSERT_TRUE(keyboard.SendKey(vk::kControl, false));
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kControl));
  keyboard.ReleaseKey(vk::kShift);
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kShift)) << "an injected key-up lets go of a held key";
  ASSERT_TRUE(keyboard.SendKey(vk::kControl, true));
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kControl));

  // User events log with injected false, and ReleaseKey logs as an injected key-up.
  EXPECT_EQ(keyboard.Events(), (std::vector<KeyEvent>{{vk::kLeftShift, false, false},
                                                       {vk::kControl, false, true},
                                                       {vk::kShift, true, true},
                                                       {vk::kControl, true, true}}));
}

TEST_F(SimKeyboardTest, FailingInjectionsChangeNothing) {
  // Failures are set per key and direction: here only the injected Control-down and Shift-up fail.
  keyboard.FailInjected(vk::kControl, false, "Access is denied.");
  keyboard.FailInjected(vk::kShift, true, "Access is denied.");

  const Result<> down = keyboard.SendKey(vk::kControl, false);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message, "Access is denied.");
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kControl));
  EXPECT_TRUE(keyboard.SendKey(vk::kControl, true)) << "only the chosen direction fails";

  keyboard.Press(vk::kShift);
  keyboard.ReleaseKey(vk::kShift);
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kShift)) << "a failed release is silent and leaves the key down";
  keyboard.Press(vk::kControl);
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kControl)) << "the user's keys never fail";

  // Failed injections are missing from the log; only the successful Control-up and the user's
  // presses appear.
  EXPECT_EQ(keyboard.Events(), (std::vector<KeyEvent>{{vk::kControl, true, true},
                                                       {vk::kShift, false, false},
                                                       {vk::kControl, false, false}}));

  // An empty message clears the failure for that key and direction.
  keyboard.FailInjected(vk::kControl, false, "");
  EXPECT_TRUE(keyboard.SendKey(vk::kControl, false));
}

TEST_F(SimKeyboardTest, HookSeesEveryEventFirstAndMaySwallowIt) {
  struct Seen {
    KeyEvent event;
    bool vDown;  // key state while the hook looked
  };
  // Indices: 0 is right Control down, 1 and 2 the injected V down and up, 3 and 4 the user's V
  // down and up, 5 right Control up.
  std::vector<Seen> seen;
  keyboard.SetHook([&](const KeyEvent& e) {
    // V's state is read before the event applies, and only the user's V is swallowed, so only the
    // injected tap pastes.
    seen.push_back({e, keyboard.IsKeyDown(vk::kV)});
    return e.key == vk::kV && !e.injected;
  });
  keyboard.Press(vk::kRightControl);
  Tap(vk::kV);  // injected: passes
  keyboard.Press(vk::kV);
  keyboard.Release(vk::kV);
  keyboard.Release(vk::kRightControl);

  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].event, (KeyEvent{vk::kRightControl, false, false})) << "the code as pressed";
  EXPECT_TRUE(seen[2].vDown) << "the injected V-down counts before its key-up is seen";
  EXPECT_FALSE(seen[4].vDown) << "a swallowed key-down leaves the key up";
  EXPECT_EQ(keyboard.Swallowed(), (std::vector<KeyEvent>{{vk::kV, false, false}, {vk::kV, true, false}}));
  EXPECT_EQ(keyboard.ChordsReceived(editor), std::vector<std::string>{"Control+V"});
  EXPECT_EQ(keyboard.TextOf(editor), "hello");

  // An empty hook removes it, so the next V-down changes key state again.
  keyboard.SetHook({});
  keyboard.Press(vk::kV);
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kV));
}

TEST_F(SimKeyboardTest, KeysInjectedByTheHookFollowTheCurrentEvent) {
  // On the user's V-down the hook injects a no-op key-down and swallows V, so the log shows the
  // no-op right after Shift-down, in V's place.
  keyboard.SetHook([&](const KeyEvent& e) {
    if (e.key != vk::kV || e.injected) return false;
    EXPECT_TRUE(keyboard.SendKey(kNoOpKey, false));
    return true;
  });
  keyboard.Press(vk::kShift);
  keyboard.Press(vk::kV);
  keyboard.Release(vk::kShift);

  EXPECT_EQ(keyboard.Events(), (std::vector<KeyEvent>{{vk::kShift, false, false},
                                                      {kNoOpKey, false, true},
                                                      {vk::kShift, true, false}}));
}

// The chord handler gets each non-modifier key-down with the held modifiers as hotkey_mod bits and
// a repeat flag, and no key-ups. Returning true for C keeps Alt+C from the editor. Control+Win+D,
// injected here, gets false and is delivered.
TEST_F(SimKeyboardTest, RegisteredChordsNeverReachTheWindow) {
  struct Call {
    uint32_t mods;
    VirtualKey key;
    bool repeat;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  keyboard.SetChordHandler([&](uint32_t mods, VirtualKey key, bool repeat) {
    calls.push_back({mods, key, repeat});
    return key == 'C';
  });
  keyboard.Press(vk::kLeftAlt);
  keyboard.Press('C');
  keyboard.Press('C');
  keyboard.Release('C');
  keyboard.Release(vk::kLeftAlt);
  keyboard.Press(vk::kControl);
  keyboard.Press(vk::kLeftWin);
  Tap('D');
  keyboard.Release(vk::kLeftWin);
  keyboard.Release(vk::kControl);

  EXPECT_EQ(calls, (std::vector<Call>{{hotkey_mod::kAlt, 'C', false},
                                      {hotkey_mod::kAlt, 'C', true},
                                      {hotkey_mod::kControl | hotkey_mod::kWin, 'D', false}}));
  EXPECT_EQ(keyboard.ChordsReceived(editor), std::vector<std::string>{"Control+Win+D"});
}

// A Win tap opens the Start menu once, holding Win with repeats still counts once, and Shift
// pressed before Win doesn't prevent it. Any other key between Win-down and Win-up, even the
// injected no-op, prevents the opening.
TEST_F(SimKeyboardTest, WinAloneOpensTheStartMenu) {
  const struct {
    const char* name;
    std::vector<KeyEvent> events;
    int wantOpens;
    std::vector<std::string> wantChords = {};
  } cases[] = {
      {"Win tap", {{vk::kLeftWin, false, false}, {vk::kLeftWin, true, false}}, 1},
      {"right Win held and repeating",
       {{vk::kRightWin, false, false}, {vk::kRightWin, false, false}, {vk::kRightWin, true, false}},
       1},
      {"Win+E", {{vk::kLeftWin, false, false}, {'E', false, false}, {'E', true, false}, {vk::kLeftWin, true, false}}, 0, {"Win+E"}},
      {"injected no-op key in between",
       {{vk::kLeftWin, false, false}, {kNoOpKey, false, true}, {kNoOpKey, true, true}, {vk::kLeftWin, true, false}},
       0},
      {"Shift before Win", {{vk::kShift, false, false}, {vk::kLeftWin, false, false}, {vk::kLeftWin, true, false}}, 1},
  };
  for (const auto& c : cases) {
    // A fresh keyboard per case resets the open count; it shares the desktop, so the editor stays
    // foreground.
    SimKeyboard fresh(desktop, clipboard);
    for (const KeyEvent& e : c.events) {
      // Injected events go through SendKey, user events through Press or Release.
      if (e.injected) {
        ASSERT_TRUE(fresh.SendKey(e.key, e.keyUp)) << c.name;
      } else if (e.keyUp) {
        fresh.Release(e.key);
      } else {
        fresh.Press(e.key);
      }
    }
    EXPECT_EQ(fresh.StartMenuOpens(), c.wantOpens) << c.name;
    EXPECT_EQ(fresh.ChordsReceived(editor), c.wantChords) << c.name << ": the no-op key reaches no window";
  }
}

}  // namespace
}  // namespace kv::platform::sim
