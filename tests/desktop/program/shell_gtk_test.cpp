// The GTK shell on a private X server, with the real embedded front end: the
// bridge, the UI thread, quitting and the program's own dialogs.

#include "platform/linux/shell_gtk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/gtk_loop.h"
#include "x_session.h"

namespace kv::platform::gtk {
namespace {

using desktoptest::XSession;
using shell::Json;

// One X server for the suite (GTK opens its display once per process); each
// test gets its own shell and runs its steps on a driver thread while the
// shell's loop owns the test's thread.
class GtkShellTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = XSession::Start().release(); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(session_, nullptr) << "no X server";
    dir_ = std::filesystem::temp_directory_path() / ("kv-shell-test-" + std::to_string(getpid()));
    auto created = GtkShell::Create({.appName = "Kelvarine", .webDataDir = dir_ / "webkit", .iconDir = dir_, .system = nullptr, .log = {}});
    ASSERT_TRUE(created.has_value()) << created.error().message;
    shell_ = std::move(*created);
    shell_->SetPageCallHandler([this](std::string method, Json, shell::PageCallReply reply) {
      {
        std::lock_guard lock(mu_);
        calls_.push_back(method);
      }
      reply(Json(nullptr));
    });
  }

  void TearDown() override {
    shell_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs the shell with `steps` on a driver thread; the shell quits after them.
  void RunWith(const std::function<void()>& steps) {
    std::thread driver;
    auto ran = shell_->Run({.startup = {},
                            .started = [&] {
                              driver = std::thread([&] {
                                steps();
                                shell_->Quit();
                              });
                            },
                            .shutdown = {}});
    driver.join();
    ASSERT_TRUE(ran.has_value());
  }

  bool Called(const std::string& method) {
    std::lock_guard lock(mu_);
    return std::ranges::find(calls_, method) != calls_.end();
  }

  static inline XSession* session_ = nullptr;
  std::filesystem::path dir_;
  std::unique_ptr<GtkShell> shell_;
  std::mutex mu_;
  std::vector<std::string> calls_;
};

shell::WindowOptions panelOptions() {
  return {.title = "kv-test-panel",
          .url = "/",
          .size = {360, 600},
          .minSize = {340, 420},
          .frameless = true,
          .hidden = true,
          .alwaysOnTop = false,
          .background = {0, 0, 0, 0},
          .showInTaskbar = false};
}

// The page follows events only once it has rendered: an event sent while it
// still loads must wait for it. panel:shown makes the panel load its history.
TEST_F(GtkShellTest, AnEventSentWhileThePageLoadsReachesItOnceReady) {
  RunWith([&] {
    std::shared_ptr<shell::WebWindow> panel = shell_->NewWindow(panelOptions());
    ASSERT_NE(panel, nullptr);
    shell_->EmitToPages("panel:shown", true);
    EXPECT_TRUE(XSession::WaitUntil([&] { return Called("ClipService.ListHistory"); }, std::chrono::seconds(30)));
  });
}

TEST_F(GtkShellTest, RunsWorkOnTheUiThreadUntilTheLoopEnds) {
  std::thread::id ui = std::this_thread::get_id();
  std::atomic<bool> onUi = false;
  RunWith([&] {
    EXPECT_TRUE(shell_->RunOnUIThreadAndWait([&] { onUi = std::this_thread::get_id() == ui; }));
    EXPECT_TRUE(onUi);
  });
  EXPECT_FALSE(shell_->RunOnUIThreadAndWait([] { ADD_FAILURE() << "ran after the end"; }));
}

TEST_F(GtkShellTest, TheQuitGuardDecidesAndTheShutdownHookRunsOnce) {
  std::atomic<bool> allow = false;
  std::atomic<int> shutdowns = 0;
  shell_->SetQuitGuard([&] { return allow.load(); });
  std::thread driver;
  auto ran = shell_->Run({.startup = {},
                          .started = [&] {
                            driver = std::thread([&] {
                              EXPECT_FALSE(shell_->Quit());
                              EXPECT_TRUE(shell_->RunOnUIThreadAndWait([] {})) << "the loop ended on a refused quit";
                              allow = true;
                              EXPECT_TRUE(shell_->Quit());
                            });
                          },
                          .shutdown = [&] { ++shutdowns; }});
  driver.join();
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(shutdowns, 1);
}

// The panel hides when it loses the focus; its own dialog must not count.
TEST_F(GtkShellTest, TheProgramsOwnDialogOverAWindowIsNoFocusLoss) {
  RunWith([&] {
    std::shared_ptr<shell::WebWindow> panel = shell_->NewWindow(panelOptions());
    std::atomic<int> lost = 0;
    panel->OnFocusLost([&] { ++lost; });
    panel->Show();
    panel->Focus();
    ASSERT_TRUE(XSession::WaitUntil([&] { return panel->IsFocused(); }));

    std::optional<size_t> answer;
    std::thread user([&] {
      // The dialog is up once the window manager activates it; Escape picks the cancel button.
      const bool shown = XSession::WaitUntil([&] {
        auto name = session_->Tool({"xdotool", "getactivewindow", "getwindowname"});
        return name && name->find("kv-test-dialog") != std::string::npos;
      });
      EXPECT_TRUE(shown) << "the dialog did not come up";
      session_->Tool({"xdotool", "key", "Escape"});
    });
    auto shown = shell_->ShowMessageDialog({.kind = shell::DialogKind::Question,
                                            .title = "kv-test-dialog",
                                            .message = "Clear the history?",
                                            .buttons = {"Clear", "Cancel"},
                                            .defaultButton = 0,
                                            .cancelButton = 1,
                                            .parent = panel->NativeHandle()});
    user.join();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, std::optional<size_t>(1));
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(panel->IsVisible());
  });
}

// A port's call waiting for the GTK thread when the quit ends the loop would
// never be answered: the quit then joins that thread for good.
TEST_F(GtkShellTest, AWaitForTheGtkThreadEndsWithTheLoop) {
  std::atomic<bool> ran = false;
  std::future<bool> pending;
  RunWith([&] {
    // The UI thread is busy here, so the worker's call is still queued when
    // the quit ends the loop.
    EXPECT_TRUE(shell_->RunOnUIThreadAndWait([&] {
      std::atomic<bool> calling = false;
      pending = std::async(std::launch::async, [&] {
        calling = true;
        return x11::RunOnGtkThread([&] { ran = true; });
      });
      EXPECT_TRUE(XSession::WaitUntil([&] { return calling.load(); }));
      // Time to queue the call; queued or not, it must not wait past the end.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_TRUE(shell_->Quit());
    }));
  });
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "still waiting for an ended loop";
  EXPECT_FALSE(pending.get());
  // From another thread: this one is the GTK thread, where calls run inline.
  auto late = std::async(std::launch::async, [&] { return x11::RunOnGtkThread([&] { ran = true; }); });
  ASSERT_EQ(late.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "a call after the end waited";
  EXPECT_FALSE(late.get());
  EXPECT_FALSE(ran);
}

// A dialog's nested loop outlives the main loop's end: the quit must answer
// it, or the program stays until the user does.
struct OpenDialogCase {
  std::string name;
  std::string title;
  // Opens the dialog and blocks until it is answered; the answer as text.
  std::function<std::string(GtkShell&, const std::string& title)> open;
  std::string cancelled;
};

class QuitWithDialogTest : public GtkShellTest, public testing::WithParamInterface<OpenDialogCase> {};

TEST_P(QuitWithDialogTest, AQuitAnswersTheOpenDialogAsCancelledAndEnds) {
  const OpenDialogCase& c = GetParam();
  std::promise<std::string> answered;
  auto answer = answered.get_future();
  RunWith([&] {
    std::thread user([&] {
      const bool shown = XSession::WaitUntil([&] {
        auto found = session_->Tool({"xdotool", "search", "--name", c.title});
        return found && !found->empty();
      });
      EXPECT_TRUE(shown) << "the dialog did not come up";
      EXPECT_TRUE(shell_->Quit());
      if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the dialog stayed open after the quit";
        session_->Tool({"xdotool", "search", "--name", c.title, "windowactivate", "--sync", "key", "Escape"});
      }
    });
    answered.set_value(c.open(*shell_, c.title));
    user.join();
  });
  EXPECT_EQ(answer.get(), c.cancelled);
}

std::string answerText(const Result<std::optional<std::string>>& answer) {
  if (!answer) return "error: " + answer.error().message;
  return answer->value_or("none");
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, QuitWithDialogTest,
    testing::Values(
        OpenDialogCase{.name = "Message",
                       .title = "kv-quit-message",
                       .open =
                           [](GtkShell& shell, const std::string& title) {
                             auto answer = shell.ShowMessageDialog({.kind = shell::DialogKind::Question,
                                                                    .title = title,
                                                                    .message = "Clear the history?",
                                                                    .buttons = {"Clear", "Cancel"},
                                                                    .defaultButton = 0,
                                                                    .cancelButton = 1,
                                                                    .parent = 0});
                             if (!answer) return "error: " + answer.error().message;
                             return *answer ? std::to_string(**answer) : std::string("none");
                           },
                       .cancelled = "1"},
        OpenDialogCase{.name = "OpenFile",
                       .title = "kv-quit-open",
                       .open = [](GtkShell& shell,
                                  const std::string& title) { return answerText(shell.OpenFileDialog({.title = title, .defaultName = "", .filters = {}, .parent = 0}));
                       },
                       .cancelled = "none"},
        OpenDialogCase{.name = "SaveFile",
                       .title = "kv-quit-save",
                       .open =
                           [](GtkShell& shell, const std::string& title) {
                             return answerText(
                                 shell.SaveFileDialog({.title = title, .defaultName = "history.json", .filters = {}, .parent = 0}));
                           },
                       .cancelled = "none"}),
    [](const testing::TestParamInfo<OpenDialogCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kv::platform::gtk
