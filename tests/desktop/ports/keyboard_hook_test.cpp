// The X11 keyboard hook under the real shortcut manager: double taps seen
// through XRecord, and the queue's Control+V taken by a grab and replayed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "base/manual_task_runner.h"
#include "hotkey/hook.h"
#include "hotkey/manager.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/hotkeys.h"
#include "platform/linux/key_input.h"
#include "platform/linux/keyboard_hook.h"
#include "ports_fixture.h"

namespace kv::desktoptest {
namespace {

namespace vk = platform::vk;
using namespace std::chrono_literals;

// The X11 hook with a count of the events it handed to the procedure, so a
// test knows when the keys it typed have been seen.
class CountingHook final : public platform::KeyboardHookPort {
 public:
  explicit CountingHook(platform::x11::SyntheticKeys& synthetic) : hook_(synthetic) {}

  std::string_view Name() const override { return hook_.Name(); }
  Result<> Install(Handlers handlers) override {
    auto onKey = std::move(handlers.onKey);
    handlers.onKey = [this, onKey](const platform::KeyEvent& event) {
      bool swallowed = onKey && onKey(event);
      ++seen_;
      return swallowed;
    };
    return hook_.Install(std::move(handlers));
  }
  void Remove() override { hook_.Remove(); }
  void InterestChanged() override { hook_.InterestChanged(); }
  bool IsKeyDown(platform::VirtualKey key) override { return hook_.IsKeyDown(key); }
  void InjectNoOpKey() override { hook_.InjectNoOpKey(); }

  int Seen() const { return seen_.load(); }

 private:
  platform::x11::X11KeyboardHook hook_;
  std::atomic<int> seen_{0};
};

class KeyboardHookTest : public PortsTest {
 protected:
  void SetUp() override {
    PortsTest::SetUp();
    if (HasFatalFailure()) return;
    manager_.SetQueuePasteOK([this] { return queueOn_.load(); });
    ASSERT_TRUE(manager_.Start().has_value());
  }
  void TearDown() override {
    manager_.Stop();
    runner_.Shutdown();
  }

  // Types the keys and waits until the hook handed `events` more to the procedure.
  void Type(const std::vector<std::string>& keys, int events) {
    const int before = hookPort_.Seen();
    std::vector<std::string> argv{"xdotool", "key"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    ASSERT_TRUE(session().Tool(argv));
    ASSERT_TRUE(XSession::WaitUntil([&] { return hookPort_.Seen() >= before + events; }))
        << "seen " << hookPort_.Seen() - before << " of " << events;
  }
  bool WaitForTask(const std::function<bool()>& done) {
    return XSession::WaitUntil([&] {
      runner_.RunUntilIdle();
      return done();
    });
  }

  ManualTaskRunner runner_;
  platform::x11::SyntheticKeys synthetic_;
  platform::x11::X11Hotkeys hotkeys_;
  CountingHook hookPort_{synthetic_};
  hotkey::KeyboardHook hook_{hookPort_};
  std::atomic<int> toggles_{0};
  std::atomic<bool> queueOn_{false};
  hotkey::Manager manager_{runner_, hotkeys_, hook_, [this] { ++toggles_; }};
};

struct TapCase {
  const char* name;
  std::chrono::milliseconds gap;
  int toggles;
};

void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }

class DoubleTapTest : public KeyboardHookTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(DoubleTapTest, DoubleAltTogglesOnlyWithinTheInterval) {
  ASSERT_TRUE(manager_.SetHotkeys("DoubleAlt", "", "", false).has_value());
  Type({"alt"}, 2);
  runner_.Advance(GetParam().gap);
  Type({"alt"}, 2);
  runner_.RunUntilIdle();
  EXPECT_EQ(toggles_.load(), GetParam().toggles);
}

INSTANTIATE_TEST_SUITE_P(Gaps, DoubleTapTest,
                         ::testing::Values(TapCase{"quick", 150ms, 1}, TapCase{"slow", 401ms, 0}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(KeyboardHookTest, AnAltChordIsNotATap) {
  ASSERT_TRUE(manager_.SetHotkeys("DoubleAlt", "", "", false).has_value());
  Type({"alt+x", "alt"}, 6);
  runner_.RunUntilIdle();
  EXPECT_EQ(toggles_.load(), 0);
}

class QueuePasteTest : public KeyboardHookTest {
 protected:
  void SetUp() override {
    KeyboardHookTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(clipboard_.Init().has_value());
    auto app = session().StartEntryApp();
    ASSERT_TRUE(app);
    app_.emplace(std::move(*app));
  }

  // The hook asks for the procedure's interest when Control goes down; a
  // synthetic chord comes too fast for that, so the test tells it at once
  // and waits until the grab is in place: another client then cannot take
  // Control+V (the probe lets go at once, so the hook can grab meanwhile).
  static void WaitForControlVGrab(platform::KeyboardHookPort& hook) {
    const platform::HotkeyChord controlV[] = {{9, platform::hotkey_mod::kControl, vk::kV}};
    platform::x11::X11Hotkeys probe;
    ASSERT_TRUE(XSession::WaitUntil([&] {
      hook.InterestChanged();
      auto result = probe.Replace(controlV);
      bool held = result && !result->failed.empty();
      (void)probe.Replace({});
      return held;
    }));
  }

  // Until another client can take Control+V: the hook has let go of it.
  static bool WaitForControlVRelease() {
    const platform::HotkeyChord controlV[] = {{9, platform::hotkey_mod::kControl, vk::kV}};
    platform::x11::X11Hotkeys probe;
    return XSession::WaitUntil([&] {
      auto result = probe.Replace(controlV);
      bool free = result && result->failed.empty();
      (void)probe.Replace({});
      return free;
    });
  }

  // The program's own Control+V of the paste sequence.
  void TypeOwnPaste() {
    keys_.ReleaseKey(vk::kControl);
    ASSERT_TRUE(keys_.SendKey(vk::kControl, false).has_value());
    ASSERT_TRUE(keys_.SendKey(vk::kV, false).has_value());
    ASSERT_TRUE(keys_.SendKey(vk::kV, true).has_value());
    ASSERT_TRUE(keys_.SendKey(vk::kControl, true).has_value());
  }

  platform::x11::X11Clipboard clipboard_;
  platform::x11::X11KeyInput keys_{synthetic_};
  std::optional<EntryApp> app_;
};

// What the paste service does for the queue's head: the text onto the
// clipboard, the user's modifiers let go, then its own Control+V.
TEST_F(QueuePasteTest, QueueControlVReachesTheLogicAndItsOwnPasteLands) {
  std::atomic<int> heads{0};
  manager_.SetOnPasteQueueHead([&] {
    ++heads;
    clipboard_.WriteText("queued item");
    TypeOwnPaste();
  });
  ASSERT_TRUE(app_->Copy("plain clipboard"));
  queueOn_ = true;
  WaitForControlVGrab(hookPort_);
  ASSERT_TRUE(session().Tool({"xdotool", "key", "ctrl+v"}));
  ASSERT_TRUE(WaitForTask([&] { return heads.load() == 1; }));
  EXPECT_TRUE(app_->WaitForText("queued item")) << app_->Text();
  EXPECT_EQ(heads.load(), 1);  // the program's own Control+V is not taken again
}

// The paste sequence types its Control+V with the trigger switched off, so
// no grab takes it; the user's next Control+V, however soon, is a queue
// paste again and not mistaken for the program's own key.
TEST_F(QueuePasteTest, TheNextControlVAfterAnUngrabbedOwnPasteIsAQueuePasteAgain) {
  std::atomic<int> heads{0};
  manager_.SetOnPasteQueueHead([&] {
    const int head = ++heads;
    hook_.SuppressCmdV(true);
    ASSERT_TRUE(WaitForControlVRelease());
    // The keyboard stays grabbed until the user lets go of V.
    ASSERT_TRUE(XSession::WaitUntil([&] { return !hookPort_.IsKeyDown(vk::kV); }));
    clipboard_.WriteText("queued " + std::to_string(head));
    TypeOwnPaste();
    hook_.SuppressCmdV(false);
  });
  ASSERT_TRUE(app_->Copy("plain clipboard"));
  queueOn_ = true;
  for (int head = 1; head <= 2; ++head) {
    WaitForControlVGrab(hookPort_);
    ASSERT_TRUE(session().Tool({"xdotool", "key", "ctrl+v"}));
    ASSERT_TRUE(WaitForTask([&] { return heads.load() == head; })) << "queue pastes: " << heads.load();
  }
  EXPECT_TRUE(app_->WaitForText("queued 1queued 2")) << app_->Text();
}

TEST_F(QueuePasteTest, ControlVPassesUntouchedWhileTheQueueIsOff) {
  std::atomic<int> heads{0};
  manager_.SetOnPasteQueueHead([&] { ++heads; });
  ASSERT_TRUE(app_->Copy("plain clipboard"));
  ASSERT_TRUE(session().Tool({"xdotool", "key", "ctrl+v"}));
  EXPECT_TRUE(app_->WaitForText("plain clipboard")) << app_->Text();
  runner_.RunUntilIdle();
  EXPECT_EQ(heads.load(), 0);
}

// A port-level procedure that wants Control+V but lets it pass: the grabbed
// press must be replayed so that the application still pastes.
TEST_F(QueuePasteTest, AGrabbedControlVThatIsLetPassIsReplayed) {
  manager_.Stop();
  platform::x11::X11KeyboardHook hook(synthetic_);
  std::atomic<int> vPresses{0};
  std::atomic<int> injectedV{0};
  ASSERT_TRUE(hook.Install({.onKey =
                                [&](const platform::KeyEvent& e) {
                                  if (e.key == vk::kV && !e.keyUp) ++(e.injected ? injectedV : vPresses);
                                  return false;
                                },
                            .interest = [] { return platform::HookInterest{.controlV = true}; },
                            .onStopped = {}})
                  .has_value());
  WaitForControlVGrab(hook);
  ASSERT_TRUE(app_->Copy("passed through"));
  ASSERT_TRUE(session().Tool({"xdotool", "key", "ctrl+v"}));
  EXPECT_TRUE(app_->WaitForText("passed through")) << app_->Text();
  EXPECT_EQ(vPresses.load(), 1);
  EXPECT_TRUE(XSession::WaitUntil([&] { return injectedV.load() == 1; }));
  hook.Remove();
}

}  // namespace
}  // namespace kv::desktoptest
