// The low-level keyboard hook, SendInput and focus restoration against
// Win32's own input queue: an edit control of a test window stands for the
// application the user was typing in.
#include "platform/windows/keyboard.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/windows/clipboard.h"
#include "platform/windows/desktop.h"
#include "platform/windows/win_text.h"
#include "win_test_support.h"

namespace kv::platform::windows {
namespace {

// An activated top-level window gets the focus itself; an editor hands it on
// to its text field, as this frame does.
LRESULT CALLBACK editFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFOCUS) {
    if (HWND edit = GetWindow(window, GW_CHILD)) SetFocus(edit);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* editFrameClass() {
  static const ATOM atom = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = editFrameProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KelvarineTestEditFrame";
    return RegisterClassW(&windowClass);
  }();
  return MAKEINTATOM(atom);
}

// A top-level window holding an edit control.
class EditWindow {
 public:
  EditWindow() {
    frame_ = CreateWindowExW(0, editFrameClass(), L"kelvarine test", WS_OVERLAPPEDWINDOW, 40, 40, 400, 200, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 360, 30, frame_, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  }
  ~EditWindow() { DestroyWindow(frame_); }

  bool Focus() {
    ShowWindow(frame_, SW_SHOW);
    SetForegroundWindow(frame_);
    SetFocus(edit_);
    return testing::PumpUntil([&] { return GetForegroundWindow() == frame_ && GetFocus() == edit_; });
  }
  std::string Text() const {
    wchar_t buffer[256] = {};
    GetWindowTextW(edit_, buffer, 256);
    return Narrow(buffer);
  }
  HWND Frame() const { return frame_; }

 private:
  HWND frame_ = nullptr;
  HWND edit_ = nullptr;
};

void pressControlV(WinKeyInput& keys) {
  for (auto [key, up] : {std::pair{vk::kControl, false}, {vk::kV, false}, {vk::kV, true}, {vk::kControl, true}}) {
    ASSERT_TRUE(keys.SendKey(key, up).has_value());
  }
}

class WinKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clipboard.WriteText("pasted 文本");
    ASSERT_TRUE(window.Focus()) << "the test window did not get the focus";
  }

  WinClipboard clipboard;
  WinKeyInput keys;
  EditWindow window;
};

TEST_F(WinKeyboardTest, SendInputControlVPastesIntoTheWindowThatHadTheFocusBefore) {
  // Another window of this program takes the foreground, as the panel does.
  EditWindow panel;
  ASSERT_TRUE(panel.Focus());
  WinDesktop desktop;
  EXPECT_TRUE(desktop.ActivateWindow(ToWindowId(window.Frame())));
  ASSERT_TRUE(testing::PumpUntil([&] { return GetForegroundWindow() == window.Frame(); }));
  pressControlV(keys);
  EXPECT_TRUE(testing::PumpUntil([&] { return window.Text() == "pasted 文本"; })) << window.Text();
  EXPECT_EQ(panel.Text(), "");
}

TEST_F(WinKeyboardTest, TheHookSeesInjectedKeysAndSwallowsControlVWhenTold) {
  WinKeyboardHook hook;
  std::mutex mu;
  std::vector<KeyEvent> seen;
  std::atomic<bool> swallow{true};
  std::atomic<bool> stopped{false};
  auto installed = hook.Install({
      .onKey =
          [&](const KeyEvent& event) {
            {
              std::lock_guard lock(mu);
              seen.push_back(event);
            }
            return swallow.load() && event.key == vk::kV && hook.IsKeyDown(vk::kControl);
          },
      .interest = [] { return HookInterest{.controlV = true}; },
      .onStopped = [&] { stopped = true; },
  });
  ASSERT_TRUE(installed.has_value()) << installed.error().message;

  pressControlV(keys);
  ASSERT_TRUE(testing::PumpUntil([&] {
    std::lock_guard lock(mu);
    return seen.size() == 4;
  }));
  {
    std::lock_guard lock(mu);
    EXPECT_THAT(seen, ::testing::ElementsAre(KeyEvent{vk::kControl, false, true}, KeyEvent{vk::kV, false, true},
                                             KeyEvent{vk::kV, true, true}, KeyEvent{vk::kControl, true, true}));
  }
  // The swallowed V never reached the edit control; once let through, it does.
  swallow = false;
  pressControlV(keys);
  EXPECT_TRUE(testing::PumpUntil([&] { return window.Text() == "pasted 文本"; })) << window.Text();

  hook.Remove();
  EXPECT_TRUE(testing::PumpUntil([&] { return stopped.load(); }));
  // A second hook may follow the first.
  ASSERT_TRUE(hook.Install({.onKey = [](const KeyEvent&) { return false; }, .interest = {}, .onStopped = {}}).has_value());
}

TEST(WinKeyboardHookTest, OnlyOneHookAtATime) {
  WinKeyboardHook first;
  WinKeyboardHook second;
  ASSERT_TRUE(first.Install({}).has_value());
  auto refused = second.Install({});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "a keyboard hook is already installed");
}

}  // namespace
}  // namespace kv::platform::windows
