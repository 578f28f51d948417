/*
 * Exercises the simulated hotkey registry and keyboard hook on top of one simulated keyboard. The
 * fixture builds a desktop with a focused editor window and a keyboard over that desktop and a
 * do-nothing clipboard. It attaches both the hotkeys and the hook to that same keyboard, so a
 * Press or Release passes through the hook, then hotkey matching, and only what is left reaches
 * the foreground window. Tests read outcomes from three places: the ids collected by the pressed
 * handler, the chord strings the editor received, and the keyboard's event log.
 */
#include "platform/sim/hotkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::platform::sim {
namespace {

namespace mod = hotkey_mod;

// Clipboard port with no contents: each method returns an empty or zero value or does nothing,
// which is all the keyboard needs to be constructed here.
class NoClipboard final : public ClipboardPort {
 public:
  Result<> Init() override { return {}; }
  uint32_t SequenceNumber() override { return 0; }
  bool HasPrivacyMarker() override { return false; }
  std::string ReadText() override { return {}; }
  void WriteText(std::string_view) override {}
  bool RunListener(std::stop_token, const std::function<void()>&) override { return false; }
};

class SimHotkeysTest : public ::testing::Test {
 protected:
  SimHotkeysTest() {
    // Focusing the editor gives unclaimed chords a destination, so ChordsReceived(editor) shows
    // what the hotkeys let through.
    desktop.SetForeground(editor);
    hotkeys.SetPressedHandler([this](HotkeyId id) { pressed.push_back(id); });
  }

  // Holds the modifiers in the given order, taps key once, then releases the modifiers in that
  // same order rather than reversed.
  void Chord(const std::vector<VirtualKey>& held, VirtualKey key) {
    for (const VirtualKey k : held) keyboard.Press(k);
    keyboard.Press(key);
    keyboard.Release(key);
    for (const VirtualKey k : held) keyboard.Release(k);
  }

  // Declaration order matters: keyboard binds to desktop and clipboard, hotkeys and hook bind to
  // keyboard, and editor is opened last, so each member is built after what it uses.
  SimDesktop desktop;
  NoClipboard clipboard;
  SimKeyboard keyboard{desktop, clipboard};
  SimHotkeys hotkeys{keyboard};
  SimKeyboardHook hook{keyboard};
  std::vector<HotkeyId> pressed;
  const WindowId editor = desktop.OpenWindow(desktop.StartProcess("editor"));
};

// Alt+C is claimed by another program, so id 1 fails, and id 3 asks for the chord id 2 just took
// and fails with the same message. Results keep input order, and only ids 2 and 4 stay live.
TEST_F(SimHotkeysTest, ReplaceRegistersInOrderAndRefusesTakenChords) {
  hotkeys.OwnElsewhere(mod::kAlt, 'C');
  const HotkeyChord chords[] = {
      {1, mod::kAlt, 'C'},
      {2, mod::kControl | mod::kShift, 'V'},
      {3, mod::kControl | mod::kShift, 'V'},
      {4, mod::kWin, 'K'},
  };
  const Result<HotkeyReplaceResult> result = hotkeys.Replace(chords);

  ASSERT_TRUE(result);
  EXPECT_EQ(result->registered, (std::vector<HotkeyId>{2, 4}));
  EXPECT_EQ(result->failed, (std::vector<HotkeyFailure>{{1, "Hot key is already registered."},
                                                         {3, "Hot key is already registered."}}));
  EXPECT_EQ(hotkeys.Live(), (std::vector<HotkeyChord>{chords[1], chords[3]}));
}

// Right Alt counts as Alt, and the repeated C-down fires id 1 just once. Left Shift makes
// Alt+Shift+C match id 2. Control+Alt+C matches neither chord because modifiers must match
// exactly, so it falls through to the editor.
TEST_F(SimHotkeysTest, LiveChordsFireOnceAndOnlyForTheirExactModifiers) {
  const HotkeyChord chords[] = {{1, mod::kAlt, 'C'}, {2, mod::kAlt | mod::kShift, 'C'}};
  ASSERT_TRUE(hotkeys.Replace(chords));

  keyboard.Press(vk::kRightAlt);
  keyboard.Press('C');
  keyboard.Press('C');  // auto-repeat
  keyboard.Release('C');
  keyboard.Release(vk::kRightAlt);
  Chord({vk::kAlt, vk::kLeftShift}, 'C');
  Chord({vk::kAlt, vk::kControl}, 'C');

  EXPECT_EQ(pressed, (std::vector<HotkeyId>{1, 2}));
  EXPECT_EQ(keyboard.ChordsReceived(editor), std::vector<std::string>{"Control+Alt+C"});
}

// After the second Replace, Alt+C is free again and reaches the editor while Alt+X fires id 1.
// Replacing with an empty set frees Alt+X, so the last Alt+X also reaches the editor.
TEST_F(SimHotkeysTest, ReplacingTheSetReleasesTheOldChords) {
  const HotkeyChord first[] = {{1, mod::kAlt, 'C'}};
  const HotkeyChord second[] = {{1, mod::kAlt, 'X'}};
  ASSERT_TRUE(hotkeys.Replace(first));
  ASSERT_TRUE(hotkeys.Replace(second));
  Chord({vk::kAlt}, 'C');
  Chord({vk::kAlt}, 'X');
  ASSERT_TRUE(hotkeys.Replace({}));
  Chord({vk::kAlt}, 'X');

  EXPECT_EQ(pressed, std::vector<HotkeyId>{1});
  EXPECT_EQ(keyboard.ChordsReceived(editor), (std::vector<std::string>{"Alt+C", "Alt+X"}));
}

// A chord owned by another program is logged once in PressedElsewhere, with id 0 despite the
// repeated V-down, and reaches neither the editor nor the pressed handler.
TEST_F(SimHotkeysTest, ForeignChordsGoToTheirOwner) {
  hotkeys.OwnElsewhere(mod::kWin, 'V');
  keyboard.Press(vk::kLeftWin);
  keyboard.Press('V');
  keyboard.Press('V');
  keyboard.Release('V');
  keyboard.Release(vk::kLeftWin);

  EXPECT_EQ(hotkeys.PressedElsewhere(), (std::vector<HotkeyChord>{{0, mod::kWin, 'V'}}));
  EXPECT_EQ(keyboard.ChordsReceived(editor), std::vector<std::string>{});
  EXPECT_EQ(pressed, std::vector<HotkeyId>{});
}

TEST_F(SimHotkeysTest, UnreachableRegistrationThreadChangesNothing) {
  const HotkeyChord chords[] = {{1, mod::kAlt, 'C'}};
  ASSERT_TRUE(hotkeys.Replace(chords));
  // Makes the next Replace fail with this message; the test checks that the live set and its
  // behaviour survive that failure.
  hotkeys.FailReplace("PostThreadMessage: Invalid thread identifier.");

  const Result<HotkeyReplaceResult> result = hotkeys.Replace({});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "PostThreadMessage: Invalid thread identifier.");
  EXPECT_EQ(hotkeys.Live(), (std::vector<HotkeyChord>{chords[0]}));
  Chord({vk::kAlt}, 'C');
  EXPECT_EQ(pressed, std::vector<HotkeyId>{1});
}

// The hook swallows both V events before hotkey matching, so Control+V neither fires id 1 nor
// reaches the editor.
TEST_F(SimHotkeysTest, HookComesBeforeTheHotkeys) {
  const HotkeyChord chords[] = {{1, mod::kControl, 'V'}};
  ASSERT_TRUE(hotkeys.Replace(chords));
  ASSERT_TRUE(hook.Install({.onKey = [](const KeyEvent& e) { return e.key == 'V'; }, .interest = {}, .onStopped = {}}));
  Chord({vk::kControl}, 'V');
  EXPECT_EQ(pressed, std::vector<HotkeyId>{});
  EXPECT_EQ(keyboard.ChordsReceived(editor), std::vector<std::string>{});
}

TEST_F(SimHotkeysTest, HookLifecycle) {
  int stopped = 0;
  std::vector<KeyEvent> seen;
  const auto handlers = [&] {
    return KeyboardHookPort::Handlers{
        .onKey = [&](const KeyEvent& e) {
          seen.push_back(e);
          return false;
        },
        .interest = [] { return HookInterest{true, false}; },
        .onStopped = [&] { ++stopped; },
    };
  };

  // A scripted install failure returns its message and leaves no hook; setting an empty message
  // afterwards lets the next Install succeed.
  hook.FailInstall("The parameter is incorrect.");
  const Result<> refused = hook.Install(handlers());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The parameter is incorrect.");
  EXPECT_FALSE(hook.Installed());
  hook.FailInstall("");

  ASSERT_TRUE(hook.Install(handlers()));
  EXPECT_FALSE(hook.Install(handlers())) << "one hook at a time";
  EXPECT_EQ(hook.Interest(), (HookInterest{true, false}));
  keyboard.Press('A');
  // The hook sees both the user's A-down and the injected A-up, told apart by the third KeyEvent
  // field.
  ASSERT_TRUE(keyboard.SendKey('A', true));
  EXPECT_EQ(seen, (std::vector<KeyEvent>{{'A', false, false}, {'A', true, true}}));

  // Removing twice stops the hook once: onStopped runs a single time and Interest goes back to its
  // default.
  hook.Remove();
  hook.Remove();
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(hook.Installed());
  EXPECT_EQ(hook.Interest(), HookInterest{});
  keyboard.Press('B');
  EXPECT_EQ(seen.size(), 2u) << "a removed hook sees nothing";

  ASSERT_TRUE(hook.Install(handlers()));
  // Ending the hook's thread also counts as a stop and uninstalls the hook.
  hook.EndHookThread();
  EXPECT_EQ(stopped, 2);
  EXPECT_FALSE(hook.Installed());
}

// When the hook's check passes on a user V-down, it injects the no-op key down and up and swallows
// the V-down. The log therefore shows the no-op pair between Win-down and Win-up where V-down
// would be. Because a non-Win key came between them, Win-up opens no Start menu.
TEST_F(SimHotkeysTest, NoOpKeyFromTheHookLandsBetweenWinDownAndUp) {
  ASSERT_TRUE(hook.Install({.onKey =
                                [&](const KeyEvent& e) {
                                  // Key-ups and injected events are let through, so the hook never
                                  // reacts to V-up or to its own no-op key.
                                  if (e.key != 'V' || e.keyUp || e.injected || !hook.IsKeyDown(vk::kRightWin)) return false;
                                  hook.InjectNoOpKey();
                                  return true;
                                },
                            .interest = {},
                            .onStopped = {}}));
  Chord({vk::kLeftWin}, 'V');
  Chord({vk::kLeftWin}, 'V');  // V-up passes: the system saw it

  EXPECT_EQ(keyboard.Events(), (std::vector<KeyEvent>{{vk::kLeftWin, false, false},
                                                      {kNoOpKey, false, true},
                                                      {kNoOpKey, true, true},
                                                      {'V', true, false},
                                                      {vk::kLeftWin, true, false},
                                                      {vk::kLeftWin, false, false},
                                                      {kNoOpKey, false, true},
                                                      {kNoOpKey, true, true},
                                                      {'V', true, false},
                                                      {vk::kLeftWin, true, false}}));
  EXPECT_EQ(keyboard.StartMenuOpens(), 0);
}

}  // namespace
}  // namespace kv::platform::sim
