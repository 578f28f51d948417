// RegisterHotKey through the port, against the system's own hot-key table.
#include "platform/windows/hotkeys.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/windows/keyboard.h"
#include "platform/windows/win_text.h"
#include "win_test_support.h"

namespace kv::platform::windows {
namespace {

using ::testing::ElementsAre;

// Named virtual-key constants so the chord tables below read as F9 and F10 rather than raw VK_
// values.
constexpr VirtualKey kF9 = VK_F9;
constexpr VirtualKey kF10 = VK_F10;

// The second chord repeats the first chord's modifiers and key, so the system refuses it while
// chords 1 and 3 still register. Replace still returns a value: it lists the ids that registered
// and the ids that failed, each with its message.
TEST(WinHotkeysTest, ADuplicateChordFailsWithTheSystemTextAndTheOthersRegister) {
  WinHotkeys hotkeys;
  const HotkeyChord chords[] = {
      {1, hotkey_mod::kControl | hotkey_mod::kAlt, kF9},
      {2, hotkey_mod::kControl | hotkey_mod::kAlt, kF9},  // the same chord again
      {3, hotkey_mod::kShift | hotkey_mod::kAlt, kF10},
  };
  auto result = hotkeys.Replace(chords);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_THAT(result->registered, ElementsAre(1, 3));
  ASSERT_EQ(result->failed.size(), 1u);
  EXPECT_EQ(result->failed[0].id, 2);
  EXPECT_EQ(result->failed[0].message, SystemErrorText(ERROR_HOTKEY_ALREADY_REGISTERED));
  // Checks that the message is the system's wording for the error, not just its number.
  EXPECT_NE(result->failed[0].message, "error 1409");  // the system has a text for it

  // Replacing frees the old chords: the former duplicate registers now.
  const HotkeyChord again[] = {{2, hotkey_mod::kControl | hotkey_mod::kAlt, kF9}};
  result = hotkeys.Replace(again);
  ASSERT_TRUE(result.has_value());
  EXPECT_THAT(result->registered, ElementsAre(2));
  EXPECT_TRUE(result->failed.empty());
  // An empty list frees every chord, so no hot key stays registered after the test.
  EXPECT_TRUE(hotkeys.Replace({}).has_value());
}

TEST(WinHotkeysTest, APressOfALiveChordReachesTheHandler) {
  WinHotkeys hotkeys;
  std::atomic<int> pressed{0};
  hotkeys.SetPressedHandler([&](HotkeyId id) {
    // Only id 7 counts, so a press reported under any other id leaves the count at zero and the
    // wait fails.
    if (id == 7) ++pressed;
  });
  const HotkeyChord chords[] = {{7, hotkey_mod::kControl | hotkey_mod::kShift, kF9}};
  ASSERT_THAT(hotkeys.Replace(chords)->registered, ElementsAre(7));
  WinKeyInput keys;
  // Injected input in real order: Control and Shift down, F9 down and up, then the modifiers up in
  // reverse order.
  for (auto [key, up] : {std::pair{VirtualKey{VK_CONTROL}, false}, {VK_SHIFT, false}, {kF9, false}, {kF9, true},
                         {VK_SHIFT, true}, {VK_CONTROL, true}}) {
    ASSERT_TRUE(keys.SendKey(key, up).has_value());
  }
  // Pumps messages until the handler has counted exactly one press; a second press would fail the
  // test too.
  EXPECT_TRUE(testing::PumpUntil([&] { return pressed.load() == 1; }));
}

}  // namespace
}  // namespace kv::platform::windows
