// The Win32 shell's native life under Wine, without WebView2: the UI thread
// and its hand-offs, the quit guard, windows and their closing hook, the tray
// menu driven as the menu would drive it, and the single-instance signal.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/system_port.h"
#include "platform/windows/shell_win32.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/tray_ids.h"

namespace kv::platform::windows {
namespace {

// A SystemPort that does nothing and succeeds, needed only because Win32Shell takes one.
class NoSystem final : public SystemPort {
 public:
  std::string Description() override { return "test"; }
  Result<> OpenURL(std::string_view) override { return {}; }
};

class Win32ShellTest : public testing::Test {
 protected:
  // Runs the loop on this thread while `drive` plays the other threads; the
  // loop ends when the guard allows a quit.
  Result<> runWhile(std::function<void()> drive, shell::ShellPort::RunHooks hooks = {}) {
    // Until the driver sets allowQuit, any Quit is refused. That is how the driver thread ends Run
    // only after drive has finished.
    shell.SetQuitGuard([this] { return allowQuit.load(); });
    // `drive` is copied, while the rest is captured by reference. The join after Run keeps those
    // references alive while the thread runs.
    std::thread driver([&, drive] {
      drive();
      allowQuit = true;
      shell.Quit();
    });
    // Blocks this thread, which becomes the UI thread, until a quit is allowed.
    auto ran = shell.Run(std::move(hooks));
    driver.join();
    return ran;
  }

  NoSystem system;
  Win32Shell shell{GetModuleHandleW(nullptr), L"", system};
  std::atomic<bool> allowQuit{false};
};

TEST_F(Win32ShellTest, WorkFromOtherThreadsRunsOnTheUiThreadUntilTheLoopEnds) {
  const std::thread::id ui = std::this_thread::get_id();
  std::thread::id ranOn;
  bool shutdownRan = false;
  // The work is handed from the driver thread and must run on the thread that called Run.
  const auto ran = runWhile([&] { EXPECT_TRUE(shell.RunOnUIThreadAndWait([&] { ranOn = std::this_thread::get_id(); })); },
                            {.startup = {}, .started = {}, .shutdown = [&] { shutdownRan = true; }});
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ranOn, ui);
  EXPECT_TRUE(shutdownRan);
  // Once the loop has ended, the hand-off reports failure and the work never runs.
  EXPECT_FALSE(shell.RunOnUIThreadAndWait([] { ADD_FAILURE() << "ran after the end"; }));
}

TEST_F(Win32ShellTest, TheGuardRefusesAQuitAndTheLoopGoesOn) {
  bool refused = false;
  const auto ran = runWhile([&] {
    // Quit reports false while the guard refuses. The hand-off after it proves the loop still
    // serves work.
    refused = !shell.Quit();
    EXPECT_TRUE(shell.RunOnUIThreadAndWait([] {}));
  });
  ASSERT_TRUE(ran);
  EXPECT_TRUE(refused);
}

// A failing startup makes Run return on its own, so no driver thread is needed; started must never
// be called.
TEST_F(Win32ShellTest, AFailingStartupEndsRunWithItsError) {
  const auto ran = shell.Run({.startup = [] { return Result<>(Fail(std::string("AppService: no store"))); },
                              .started = [] { ADD_FAILURE() << "started after a failed start-up"; },
                              .shutdown = {}});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message, "AppService: no store");
}

TEST_F(Win32ShellTest, WindowsShowHideAndAskTheirHookBeforeClosing) {
  std::shared_ptr<shell::WebWindow> window;
  bool cancel = true;
  int asked = 0;
  const auto ran = runWhile([&] {
    shell.RunOnUIThreadAndWait([&] {
      // The window is created hidden, so IsVisible must start false.
      window = shell.NewWindow({.title = "Kelvarine",
                                .url = "/",
                                .size = {360, 600},
                                .minSize = {340, 420},
                                .frameless = true,
                                .hidden = true,
                                .alwaysOnTop = false,
                                .background = {0, 0, 0, 0},
                                .showInTaskbar = false});
      ASSERT_TRUE(window);
      window->SetClosingHook([&] {
        ++asked;
        return cancel ? shell::CloseDecision::Cancel : shell::CloseDecision::Close;
      });
      EXPECT_FALSE(window->IsVisible());
      window->Show();
      EXPECT_TRUE(window->IsVisible());
      EXPECT_NE(window->NativeHandle(), 0U);
      window->Hide();
      EXPECT_FALSE(window->IsVisible());

      // Each Close asks the hook, so `asked` reaches 2. Cancel keeps the native handle; Close
      // destroys the window, and its handle then reads 0.
      window->Close();
      EXPECT_NE(window->NativeHandle(), 0U) << "a cancelled close keeps the window";
      cancel = false;
      window->Close();
      EXPECT_EQ(window->NativeHandle(), 0U);
    });
  });
  ASSERT_TRUE(ran);
  EXPECT_EQ(asked, 2);
}

TEST_F(Win32ShellTest, TheTrayMenuRunsTheItemAtTheCommandsPosition) {
  std::promise<std::string> clicked;
  const auto ran = runWhile([&] {
    shell.RunOnUIThreadAndWait([&] {
      auto tray = shell.NewTray();
      ASSERT_TRUE(tray);
      // The separator counts as a position: Settings is 0, the separator is 1 and Quit is 2.
      tray->SetMenu({{.label = "Settings…", .onClick = [&] { clicked.set_value("settings"); }, .separator = false},
                     shell::MenuItem::Separator(),
                     {.label = "Quit", .onClick = [&] { clicked.set_value("quit"); }, .separator = false}});
    });
    HWND trayWindow = FindWindowW(kTrayWindowClass, nullptr);
    ASSERT_NE(trayWindow, nullptr);
    // Posted from the driver thread to the tray window, found by its class; the UI loop dispatches
    // it.
    PostMessageW(trayWindow, WM_COMMAND, MAKEWPARAM(kMenuFirstId + 2, 0), 0);
    auto answer = clicked.get_future();
    // The promise is fulfilled by the item's onClick, so the driver waits up to 30 seconds for the
    // loop to handle the command.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(answer.get(), "quit");
  });
  ASSERT_TRUE(ran);
}

TEST(SingleInstanceTest, ASecondStartFindsTheLockAndSignalsTheFirst) {
  auto first = SingleInstance::Acquire(GetModuleHandleW(nullptr));
  ASSERT_TRUE(first);
  // While `first` holds the lock, a second Acquire comes back empty.
  EXPECT_FALSE(SingleInstance::Acquire(GetModuleHandleW(nullptr))) << "the lock is held";

  int signals = 0;
  first->Listen([&] { ++signals; });
  ASSERT_TRUE(SingleInstance::SignalFirst());
  MSG msg;
  // GetMessageW blocks, so the bound caps the number of messages, not the time. A return of 0 or
  // -1 (WM_QUIT or an error) stops the loop.
  for (int i = 0; i < 3000 && signals == 0; ++i) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(signals, 1);

  // Releasing the first instance frees the lock and stops its listener.
  first.reset();
  EXPECT_FALSE(SingleInstance::SignalFirst()) << "nobody listens any more";
  EXPECT_TRUE(SingleInstance::Acquire(GetModuleHandleW(nullptr))) << "the lock is free again";
}

}  // namespace
}  // namespace kv::platform::windows
