#include "platform/sim/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::platform::sim {
namespace {

// Only the text matters to the keyboard.
class TextClipboard final : public ClipboardPort {
 public:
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

  void Tap(VirtualKey key) {
    ASSERT_TRUE(keyboard.SendKey(key, false));
    ASSERT_TRUE(keyboard.SendKey(key, true));
  }

  SimDesktop desktop;
  TextClipboard clipboard;
  SimKeyboard keyboard{desktop, clipboard};
  const WindowId editor = desktop.OpenWindow(desktop.StartProcess("editor"));
};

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
  keyboard.Press(vk::kLeftShift);
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kShift));
  ASSERT_TRUE(keyboard.SendKey(vk::kControl, false));
  EXPECT_TRUE(keyboard.IsKeyDown(vk::kControl));
  keyboard.ReleaseKey(vk::kShift);
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kShift)) << "an injected key-up lets go of a held key";
  ASSERT_TRUE(keyboard.SendKey(vk::kControl, true));
  EXPECT_FALSE(keyboard.IsKeyDown(vk::kControl));

  EXPECT_EQ(keyboard.Events(), (std::vector<KeyEvent>{{vk::kLeftShift, false, false},
                                                       {vk::kControl, false, true},
                                                       {vk::kShift, true, true},
                                                       {vk::kControl, true, true}}));
}

TEST_F(SimKeyboardTest, FailingInjectionsChangeNothing) {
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

  EXPECT_EQ(keyboard.Events(), (std::vector<KeyEvent>{{vk::kControl, true, true},
                                                       {vk::kShift, false, false},
                                                       {vk::kControl, false, false}}));

  keyboard.FailInjected(vk::kControl, false, "");
  EXPECT_TRUE(keyboard.SendKey(vk::kControl, false));
}

}  // namespace
}  // namespace kv::platform::sim
