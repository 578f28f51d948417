// Root-window grabs against other X clients and the server's lock modifiers.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/linux/hotkeys.h"
#include "ports_fixture.h"

namespace kv::desktoptest {
namespace {

using platform::HotkeyChord;
namespace mod = platform::hotkey_mod;

// Chords with ids 1 to 3; Replace reports its results by these ids, not by position.
constexpr HotkeyChord kAltC{1, mod::kAlt, 'C'};
constexpr HotkeyChord kCtrlShiftV{2, mod::kControl | mod::kShift, 'V'};
constexpr HotkeyChord kCtrlShiftB{3, mod::kControl | mod::kShift, 'B'};

class HotkeysTest : public PortsTest {
 protected:
  platform::x11::X11Hotkeys hotkeys_;
};

TEST_F(HotkeysTest, AChordHeldByAnotherClientFailsAndTheRestRegister) {
  platform::x11::X11Hotkeys other;  // another connection: another client
  const HotkeyChord held[] = {kCtrlShiftV};
  // Another client grabs Ctrl+Shift+V first.
  auto theirs = other.Replace(held);
  ASSERT_TRUE(theirs.has_value());
  ASSERT_EQ(theirs->registered, std::vector<platform::HotkeyId>{2});

  const HotkeyChord mine[] = {kAltC, kCtrlShiftV, kCtrlShiftB};
  auto result = hotkeys_.Replace(mine);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Replace does not stop at the held chord: ids 1 and 3 register, and id 2 lands in failed.
  EXPECT_EQ(result->registered, (std::vector<platform::HotkeyId>{1, 3}));
  ASSERT_EQ(result->failed.size(), 1u);
  EXPECT_EQ(result->failed[0].id, 2);
  // The failure carries BadAccess, the X error the server returns for a key another client has
  // already grabbed.
  EXPECT_NE(result->failed[0].message.find("BadAccess"), std::string::npos) << result->failed[0].message;

  // Once the other client lets go, every variant of it is free again.
  ASSERT_TRUE(other.Replace({}).has_value());
  // With the other client's grabs cleared, replacing with the same set now registers all three.
  auto again = hotkeys_.Replace(mine);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->registered, (std::vector<platform::HotkeyId>{1, 2, 3}));
}

TEST_F(HotkeysTest, UnregisteringReleasesEveryLockVariant) {
  const HotkeyChord chords[] = {kAltC};
  ASSERT_TRUE(hotkeys_.Replace(chords).has_value());
  // An empty set releases every grab made for Alt+C.
  ASSERT_TRUE(hotkeys_.Replace({}).has_value());
  // Any variant left behind would refuse the other client.
  platform::x11::X11Hotkeys other;
  auto theirs = other.Replace(chords);
  ASSERT_TRUE(theirs.has_value());
  // The streamed message is built only when the expectation fails, which is when failed holds an
  // entry.
  EXPECT_TRUE(theirs->failed.empty()) << theirs->failed[0].message;
}

struct PressCase {
  const char* name;
  std::vector<std::string> locks;  // keys toggled before the press
};

// gtest prints a parameter through PrintTo, so each case shows its name rather than its raw bytes.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class HotkeyPressTest : public HotkeysTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(HotkeyPressTest, ARegisteredChordFiresOnceWhateverTheLocks) {
  std::atomic<int> fired{0};
  std::atomic<platform::HotkeyId> last{0};
  // Records the count and the last id. Both are atomics because the polling loops below read them.
  hotkeys_.SetPressedHandler([&](platform::HotkeyId id) {
    last = id;
    ++fired;
  });
  const HotkeyChord chords[] = {kAltC, kCtrlShiftB};
  ASSERT_TRUE(hotkeys_.Replace(chords).has_value());
  // Each lock key is pressed once before the chord, switching its lock on, so the grab must also
  // match with NumLock or CapsLock set.
  for (const auto& lock : GetParam().locks) ASSERT_TRUE(session().Tool({"xdotool", "key", lock}));
  ASSERT_TRUE(session().Tool({"xdotool", "key", "ctrl+shift+b"}));
  ASSERT_TRUE(XSession::WaitUntil([&] { return fired.load() == 1; }));
  EXPECT_EQ(last.load(), 3);
  // A chord that is not registered does not fire.
  ASSERT_TRUE(session().Tool({"xdotool", "key", "ctrl+shift+n", "alt+c"}));
  ASSERT_TRUE(XSession::WaitUntil([&] { return fired.load() == 2; }));
  EXPECT_EQ(last.load(), 1);
}

// Instantiates the four lock combinations, each named after its case in the test names.
INSTANTIATE_TEST_SUITE_P(Locks, HotkeyPressTest,
                         ::testing::Values(PressCase{"none", {}}, PressCase{"numlock", {"Num_Lock"}},
                                           PressCase{"capslock", {"Caps_Lock"}},
                                           PressCase{"both", {"Num_Lock", "Caps_Lock"}}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kv::desktoptest
