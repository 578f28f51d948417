// Paste, the panel chord and the queue's Control+V under layouts without a
// Latin group in effect: the user presses the keys where V and C are on a US
// keyboard, and the program's own Control+V still pastes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/clipboard.h"
#include "platform/linux/hotkeys.h"
#include "platform/linux/key_input.h"
#include "platform/linux/keyboard_hook.h"
#include "platform/linux/x_display.h"
#include "ports_fixture.h"
// Last: Xlib's macros (None, Success) clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

namespace kv::desktoptest {
namespace {

namespace vk = platform::vk;

struct Layout {
  const char* name;
  std::vector<std::string> setxkbmap;
  int lockedGroup;  // the group in effect, 0-based
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class KeyboardLayoutTest : public PortsTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    PortsTest::SetUp();
    if (HasFatalFailure()) return;
    auto opened = platform::x11::OpenDisplay();
    ASSERT_TRUE(opened.has_value());
    fingers_ = std::move(*opened);
    std::vector<std::string> argv{"setxkbmap"};
    argv.insert(argv.end(), GetParam().setxkbmap.begin(), GetParam().setxkbmap.end());
    ASSERT_TRUE(session().Tool(argv));
    ASSERT_TRUE(XkbLockGroup(fingers_.get(), XkbUseCoreKbd, GetParam().lockedGroup));
    XSync(fingers_.get(), False);
    ASSERT_TRUE(XSession::WaitUntil([&] {
      XkbStateRec state{};
      return XkbGetState(fingers_.get(), XkbUseCoreKbd, &state) == Success && state.group == GetParam().lockedGroup;
    }));
    auto app = session().StartEntryApp();
    ASSERT_TRUE(app);
    app_.emplace(std::move(*app));
    ASSERT_TRUE(clipboard_.Init().has_value());
  }

  // The key code of a key by its place (XKB key name), whatever it types.
  KeyCode At(const char* name) {
    Display* d = fingers_.get();
    XkbDescPtr desc = XkbGetMap(d, 0, XkbUseCoreKbd);
    KeyCode found = 0;
    if (desc != nullptr && XkbGetNames(d, XkbKeyNamesMask, desc) == Success) {
      for (int code = desc->min_key_code; code <= desc->max_key_code && found == 0; ++code) {
        if (std::strncmp(desc->names->keys[code].name, name, XkbKeyNameLength) == 0) found = static_cast<KeyCode>(code);
      }
    }
    if (desc != nullptr) XkbFreeKeyboard(desc, 0, True);
    EXPECT_NE(found, 0) << "no key " << name;
    return found;
  }

  // Presses the keys in order and lets go in reverse, as a user's fingers.
  void Press(const std::vector<const char*>& places) {
    std::vector<KeyCode> codes;
    for (const char* place : places) codes.push_back(At(place));
    for (KeyCode code : codes) XTestFakeKeyEvent(fingers_.get(), code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(fingers_.get(), *it, False, CurrentTime);
    XSync(fingers_.get(), False);
  }

  void TypeOwnPaste() {
    for (auto [key, up] : {std::pair{vk::kControl, false}, {vk::kV, false}, {vk::kV, true}, {vk::kControl, true}}) {
      ASSERT_TRUE(keys_.SendKey(key, up).has_value()) << "key " << key;
    }
  }

  platform::x11::DisplayPtr fingers_;
  platform::x11::X11Clipboard clipboard_;
  platform::x11::SyntheticKeys synthetic_;
  platform::x11::X11KeyInput keys_{synthetic_};
  std::optional<EntryApp> app_;
};

TEST_P(KeyboardLayoutTest, TheProgramsControlVPastes) {
  clipboard_.WriteText("pasted whatever the layout");
  TypeOwnPaste();
  EXPECT_TRUE(app_->WaitForText("pasted whatever the layout")) << app_->Text();
  // Twice: the key typing V is still there for the next paste.
  ASSERT_TRUE(app_->Clear());
  TypeOwnPaste();
  EXPECT_TRUE(app_->WaitForText("pasted whatever the layout")) << app_->Text();
}

TEST_P(KeyboardLayoutTest, AltCFiresFromTheKeyWhereCIs) {
  platform::x11::X11Hotkeys hotkeys;
  std::atomic<int> fired{0};
  hotkeys.SetPressedHandler([&](platform::HotkeyId) { ++fired; });
  const platform::HotkeyChord altC[] = {{1, platform::hotkey_mod::kAlt, 'C'}};
  auto result = hotkeys.Replace(altC);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_TRUE(result->failed.empty()) << result->failed[0].message;
  Press({"LALT", "AB03"});
  EXPECT_TRUE(XSession::WaitUntil([&] { return fired.load() == 1; }));
}

TEST_P(KeyboardLayoutTest, TheQueueTakesControlVFromTheKeyWhereVIs) {
  platform::x11::X11KeyboardHook hook(synthetic_);
  std::atomic<int> taken{0};
  ASSERT_TRUE(hook.Install({.onKey =
                                [&](const platform::KeyEvent& e) {
                                  const bool queuePaste = e.key == vk::kV && !e.keyUp && !e.injected;
                                  if (queuePaste) ++taken;
                                  return queuePaste;
                                },
                            .interest = [] { return platform::HookInterest{.controlV = true}; },
                            .onStopped = {}})
                  .has_value());
  hook.InterestChanged();
  ASSERT_TRUE(app_->Copy("not pasted: the queue took the keys"));
  // The grab is in place once another client cannot take Control+V.
  const platform::HotkeyChord controlV[] = {{9, platform::hotkey_mod::kControl, vk::kV}};
  platform::x11::X11Hotkeys probe;
  ASSERT_TRUE(XSession::WaitUntil([&] {
    hook.InterestChanged();
    auto result = probe.Replace(controlV);
    const bool held = result && !result->failed.empty();
    (void)probe.Replace({});
    return held;
  }));
  Press({"LCTL", "AB04"});
  EXPECT_TRUE(XSession::WaitUntil([&] { return taken.load() >= 1; }));
  hook.Remove();
  EXPECT_EQ(app_->Text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyboardLayoutTest,
    ::testing::Values(Layout{"russian_alone", {"ru"}, 0}, Layout{"greek_alone", {"gr"}, 0},
                      Layout{"us_and_russian_locked_to_russian", {"us,ru"}, 1}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace kv::desktoptest
