/*
 * Tests the simulated shell, which runs a UI thread of its own: work from other threads runs
 * there, a call made on it runs at once, and after Quit nothing runs. Around it the tests cover
 * Run's startup, started and shutdown steps and the quit guard, and web windows whose state
 * follows their options and calls. They also cover focus events held until the causing call
 * returns, closing hooks, a log of off-UI-thread calls, the tray menu, scripted dialogs, reopen
 * and page events. The fixture records focus events under a mutex, since they arrive on the UI
 * thread while the test reads them on its own.
 */
#include "platform/sim/shell.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::platform::sim {
namespace {

using shell::CloseDecision;
using shell::WebWindow;
using shell::WindowOptions;

// A hidden, frameless panel with a 340 by 420 minimum size; tests compare a new window's stored
// options against it and rely on that minimum when resizing.
WindowOptions panelOptions() {
  return {.title = "Kelvarine",
          .url = "/",
          .size = {360, 600},
          .minSize = {340, 420},
          .frameless = true,
          .hidden = true,
          .alwaysOnTop = false,
          .background = {0, 0, 0, 0},
          .showInTaskbar = false};
}

// "none", the answer, or "error: <text>".
template <typename T>
std::string describe(const Result<std::optional<T>>& answer) {
  // Flattens a dialog result for comparison: the error text, "none" for no answer, a string answer
  // as is, or a number such as button index 1 as "1".
  if (!answer) return "error: " + answer.error().message;
  if (!*answer) return "none";
  if constexpr (std::is_same_v<T, std::string>) {
    return **answer;
  } else {
    return std::to_string(**answer);
  }
}

// A shell with windows created on its UI thread, and the focus events they
// report, in order ("+panel", "-panel").
class SimShellTest : public testing::Test {
 protected:
  // Creates the window and attaches its focus callbacks on the UI thread; name is captured by
  // value because the callbacks outlive this call.
  std::shared_ptr<WebWindow> open(const std::string& name, WindowOptions options = panelOptions()) {
    std::shared_ptr<WebWindow> window;
    shell.RunOnUIThreadAndWait([&] {
      window = shell.NewWindow(options);
      window->OnFocusGained([this, name] { record("+" + name); });
      window->OnFocusLost([this, name] { record("-" + name); });
    });
    return window;
  }

  // Reads the handle on the UI thread so the read isn't logged as an off-thread call.
  WindowId handleOf(const std::shared_ptr<WebWindow>& window) {
    WindowId handle = 0;
    shell.RunOnUIThreadAndWait([&] { handle = window->NativeHandle(); });
    return handle;
  }

  // Runs fn on the UI thread, then lets the events it caused arrive.
  void onUi(const std::function<void()>& fn) {
    // A failed ASSERT here returns only from this helper.
    ASSERT_TRUE(shell.RunOnUIThreadAndWait(fn));
    ASSERT_TRUE(shell.RunOnUIThreadAndWait([] {}));
  }

  // Called from the focus callbacks on the UI thread, hence the lock.
  void record(std::string event) {
    std::lock_guard lock(mu);
    events.push_back(std::move(event));
  }

  std::vector<std::string> takeEvents() {
    std::lock_guard lock(mu);
    // Empties the list, so each check sees only events since the last take.
    return std::exchange(events, {});
  }

  std::mutex mu;
  std::vector<std::string> events;
  SimDesktop desktop;
  // Declared after desktop, which it points to, so the desktop is built first and destroyed last.
  SimShell shell{&desktop};
};

// The outer call runs on a thread other than the test's, and the nested call runs on that same
// thread. A call from a new worker thread lands there too.
TEST_F(SimShellTest, RunOnUIThreadAndWaitHopsOnceAndRunsInlineOnTheUIThread) {
  std::thread::id outer;
  std::thread::id inner;
  std::vector<int> order;
  ASSERT_TRUE(shell.RunOnUIThreadAndWait([&] {
    outer = std::this_thread::get_id();
    order.push_back(1);
    EXPECT_TRUE(shell.RunOnUIThreadAndWait([&] {
      inner = std::this_thread::get_id();
      order.push_back(2);
    }));
    order.push_back(3);
  }));
  EXPECT_NE(outer, std::this_thread::get_id());
  EXPECT_EQ(inner, outer);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "a call from the UI thread runs at once instead of deadlocking";

  std::thread::id fromWorker;
  std::thread([&] { shell.RunOnUIThreadAndWait([&] { fromWorker = std::this_thread::get_id(); }); }).join();
  EXPECT_EQ(fromWorker, outer);
}

// Quit from inside the UI thread ends the loop at once: the nested call right after it already
// returns false. Later calls from the test thread and from a worker are refused too, as are Quit
// and NewWindow.
TEST_F(SimShellTest, NothingRunsOnTheUIThreadOnceTheLoopHasEnded) {
  bool afterQuitInside = false;
  ASSERT_TRUE(shell.RunOnUIThreadAndWait([&] {
    EXPECT_TRUE(shell.Quit());
    afterQuitInside = shell.RunOnUIThreadAndWait([] {});
  }));
  EXPECT_FALSE(afterQuitInside);
  EXPECT_TRUE(shell.Ended());

  bool ran = false;
  EXPECT_FALSE(shell.RunOnUIThreadAndWait([&] { ran = true; }));
  std::thread([&] { EXPECT_FALSE(shell.RunOnUIThreadAndWait([&] { ran = true; })); }).join();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(shell.Quit());
  EXPECT_EQ(shell.NewWindow(panelOptions()), nullptr);
}

// The guard is asked on each Quit. Refusing keeps the loop running and the window open. Allowing
// it ends Run, whose shutdown step still sees the panel's handle, and the windows are closed and
// hidden only afterwards.
TEST_F(SimShellTest, QuitAsksTheGuardThenShutsDownBeforeWindowsGo) {
  auto panel = open("panel");
  bool allow = false;
  int asked = 0;
  std::vector<std::string> lifecycle;
  shell.SetQuitGuard([&] {
    ++asked;
    return allow;
  });

  Result<> ran;
  std::promise<void> up;
  // Run blocks, so it goes on a second thread; the started step fulfils the promise, letting the
  // test wait until the loop is up.
  std::thread runner([&] {
    ran = shell.Run({.startup = [&]() -> Result<> {
                       lifecycle.push_back("startup");
                       return {};
                     },
                     .started = [&] {
                       lifecycle.push_back("started");
                       up.set_value();
                     },
                     .shutdown = [&] {
                       lifecycle.push_back(panel->NativeHandle() != 0 ? "shutdown, panel alive" : "shutdown late");
                     }});
  });
  up.get_future().wait();

  EXPECT_FALSE(shell.Quit());
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(shell.Ended()) << "a refused quit changes nothing";
  EXPECT_TRUE(shell.RunOnUIThreadAndWait([] {}));
  EXPECT_FALSE(shell.Windows().at(0).closed);

  allow = true;
  EXPECT_TRUE(shell.Quit());
  runner.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"startup", "started", "shutdown, panel alive"}));
  EXPECT_TRUE(shell.Windows().at(0).closed);
  EXPECT_FALSE(panel->IsVisible());
}

// When startup fails, Run returns on the calling thread with that error, skips started and leaves
// the shell ended.
TEST_F(SimShellTest, AFailedStartupEndsRunWithItsError) {
  bool started = false;
  const Result<> ran = shell.Run({.startup = []() -> Result<> { return Fail("AppService: open store failed"); },
                                  .started = [&] { started = true; },
                                  .shutdown = {}});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message, "AppService: open store failed");
  EXPECT_FALSE(started);
  EXPECT_TRUE(shell.Ended());
}

// A hidden window's page is throttled. Show lifts the throttle without focusing, and Hide restores
// it. WakeWebView lifts it, and hiding an already hidden window throttles it again.
TEST_F(SimShellTest, WindowsStartFromTheirOptionsAndThrottleWhileHidden) {
  auto panel = open("panel");
  const WindowId handle = handleOf(panel);
  ASSERT_NE(handle, 0u);
  EXPECT_TRUE(desktop.IsWindow(handle));
  EXPECT_EQ(desktop.WindowProcess(handle), desktop.OwnProcessId());

  SimWindowState state = *shell.Window(handle);
  EXPECT_EQ(state.options, panelOptions());
  EXPECT_EQ(state.size, (Size{360, 600}));
  EXPECT_FALSE(state.visible);
  EXPECT_TRUE(state.webViewThrottled);

  onUi([&] { panel->Show(); });
  state = *shell.Window(handle);
  EXPECT_TRUE(state.visible);
  EXPECT_FALSE(state.webViewThrottled);
  EXPECT_FALSE(state.focused) << "showing does not take the focus";

  onUi([&] { panel->Hide(); });
  EXPECT_TRUE(shell.Window(handle)->webViewThrottled);
  ASSERT_TRUE(shell.WakeWebView(handle));
  EXPECT_FALSE(shell.Window(handle)->webViewThrottled);
  onUi([&] { panel->Hide(); });
  EXPECT_TRUE(shell.Window(handle)->webViewThrottled) << "hiding a hidden window throttles its page again";

  // Resizing clamps to the minimum: width 200 becomes 340 and height 700 is kept. After a move to
  // (50, 60), a 400 by 500 size gives right 450 and bottom 560.
  onUi([&] {
    panel->SetSize({200, 700});
    panel->SetAlwaysOnTop(true);
  });
  EXPECT_EQ(shell.Window(handle)->size, (Size{340, 700})) << "never below the minimum size";
  EXPECT_EQ(desktop.WindowRect(handle)->Width(), 340);
  desktop.MoveWindow(handle, {50, 60});
  onUi([&] { panel->SetSize({400, 500}); });
  EXPECT_EQ(desktop.WindowRect(handle), (Rect{50, 60, 450, 560})) << "resizing keeps where the window was moved";
  EXPECT_TRUE(shell.Window(handle)->alwaysOnTop);
  // Every call above went through the UI thread, so nothing was logged as off-thread.
  EXPECT_TRUE(shell.OffUiThreadCalls().empty());
}

TEST_F(SimShellTest, FocusEventsArriveAfterTheCallThatCausedThem) {
  auto panel = open("panel");
  auto settings = open("settings");
  // A window of another process, used to take the focus away from the program.
  const WindowId editor = desktop.OpenWindow(desktop.StartProcess("C:\\editor.exe"));

  // Focus on a hidden window is ignored, and events appear only after the causing UI call returns.
  onUi([&] {
    panel->Focus();
    EXPECT_FALSE(panel->IsFocused()) << "a hidden window cannot take the focus";
    panel->Show();
    panel->Focus();
    EXPECT_TRUE(panel->IsFocused());
    EXPECT_TRUE(takeEvents().empty()) << "not inside the call";
  });
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"+panel"}));
  EXPECT_EQ(desktop.ForegroundWindow(), handleOf(panel));

  onUi([&] { settings->Show(); });
  // A user click on settings reports the panel's loss before the settings' gain.
  ASSERT_TRUE(shell.UserFocus(handleOf(settings)));
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"-panel", "+settings"}));

  // Focusing another process's window reports only the loss.
  ASSERT_TRUE(shell.UserFocusElsewhere(editor));
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"-settings"}));
  EXPECT_EQ(desktop.ForegroundWindow(), editor);

  // The user click and the hide report a gain then a loss, and hiding leaves the desktop with no
  // foreground window.
  ASSERT_TRUE(shell.UserFocus(handleOf(panel)));
  onUi([&] { panel->Hide(); });
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"+panel", "-panel"})) << "hiding gives up the focus";
  EXPECT_EQ(desktop.ForegroundWindow(), 0u);
  EXPECT_FALSE(shell.UserFocus(handleOf(panel))) << "a hidden window cannot be clicked";
}

TEST_F(SimShellTest, AMinimisedWindowLosesTheFocusUntilRestored) {
  auto settings = open("settings");
  onUi([&] {
    settings->Show();
    settings->Focus();
  });
  // A user minimise drops the focus while the window stays visible. Focus is ignored while
  // minimised and works again after Unminimise.
  ASSERT_TRUE(shell.UserMinimise(handleOf(settings)));
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"+settings", "-settings"}));

  onUi([&] {
    EXPECT_TRUE(settings->IsMinimised());
    EXPECT_TRUE(settings->IsVisible());
    settings->Focus();
    EXPECT_FALSE(settings->IsFocused());
    settings->Unminimise();
    settings->Focus();
    EXPECT_TRUE(settings->IsFocused());
  });
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"+settings"}));
}

TEST_F(SimShellTest, TheClosingHookDecidesAndAClosedWindowAnswersNothing) {
  auto panel = open("panel");
  const WindowId handle = handleOf(panel);
  int asked = 0;
  CloseDecision decision = CloseDecision::Cancel;
  onUi([&] {
    panel->Show();
    panel->Focus();
    panel->SetClosingHook([&] {
      ++asked;
      return decision;
    });
  });
  // Discards the gain from setup so later checks see only what closing causes.
  takeEvents();

  // The closing hook is asked on a user close and on the program's own Close. Cancel keeps the
  // window; Close removes it from the desktop.
  ASSERT_TRUE(shell.UserClose(handle));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(shell.Window(handle)->closed);

  decision = CloseDecision::Close;
  onUi([&] { panel->Close(); });
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(shell.Window(handle)->closed);
  EXPECT_FALSE(desktop.IsWindow(handle));
  EXPECT_TRUE(takeEvents().empty()) << "a closed window reports nothing";

  // A closed window ignores Show and reports no size and a zero handle; UserClose on its old
  // handle fails.
  onUi([&] {
    panel->Show();
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_EQ(panel->GetSize(), Size{});
    EXPECT_EQ(panel->NativeHandle(), 0u);
  });
  EXPECT_FALSE(shell.UserClose(handle));
}

TEST_F(SimShellTest, CallsOffTheUIThreadAreRecorded) {
  // Calls made from the test thread are logged by name in call order and still take effect.
  auto panel = open("panel");
  panel->Show();
  (void)panel->IsVisible();
  auto tray = shell.NewTray();
  tray->SetTooltip("x");
  EXPECT_EQ(shell.OffUiThreadCalls(),
            (std::vector<std::string>{"WebWindow.Show", "WebWindow.IsVisible", "ShellPort.NewTray", "Tray.SetTooltip"}));
  EXPECT_TRUE(shell.Windows().at(0).visible) << "the call still takes effect";
}

TEST_F(SimShellTest, TheTrayMenuRunsItsItemsOnTheUIThread) {
  std::thread::id ui;
  shell.RunOnUIThreadAndWait([&] { ui = std::this_thread::get_id(); });
  std::vector<std::string> clicks;
  std::shared_ptr<shell::Tray> tray;
  shell.RunOnUIThreadAndWait([&] {
    tray = shell.NewTray();
    tray->SetTooltip("Kelvarine - 剪切板管理器");
    tray->SetIcon({0x89, 'P', 'N', 'G'});
    tray->SetClickHandler([&] { clicks.push_back("click"); });
    tray->SetRightClickHandler([&] { tray->OpenMenu(); });
    tray->SetMenu({{.label = "设置…",
                    .onClick = [&] {
                      EXPECT_EQ(std::this_thread::get_id(), ui);
                      clicks.push_back("settings");
                    },
                    .separator = false},
                   shell::MenuItem::Separator(),
                   {.label = "退出", .onClick = [&] { clicks.push_back(shell.Quit() ? "quit" : "stay"); },
                    .separator = false}});
  });

  // The left click runs the click handler, and the right click opens the menu, counted in
  // menuOpens. Items are matched by exact label, so unknown or empty labels fail.
  EXPECT_TRUE(shell.ClickTray());
  EXPECT_TRUE(shell.RightClickTray());
  EXPECT_TRUE(shell.ClickMenuItem("设置…"));
  EXPECT_FALSE(shell.ClickMenuItem("Settings…"));
  EXPECT_FALSE(shell.ClickMenuItem(""));
  EXPECT_EQ(clicks, (std::vector<std::string>{"click", "settings"}));

  std::optional<SimTrayState> state = shell.Tray();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->tooltip, "Kelvarine - 剪切板管理器");
  EXPECT_EQ(state->icon, (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(state->menu.size(), 3u);
  EXPECT_EQ(state->menuOpens, 1);

  // Quitting from a menu item, on the UI thread, ends the application.
  EXPECT_TRUE(shell.ClickMenuItem("退出"));
  // With no guard set, the quit item's Quit succeeds, ending the shell and removing the tray; tray
  // clicks then fail.
  EXPECT_EQ(clicks.back(), "quit");
  EXPECT_TRUE(shell.Ended());
  EXPECT_TRUE(shell.Tray()->removed);
  EXPECT_FALSE(shell.ClickTray());
}

TEST_F(SimShellTest, DialogsTakeTheScriptedAnswersInOrder) {
  // Scripted answers are used one per dialog in queue order. A button label answers with its
  // index; Enter answers with defaultButton and Escape with cancelButton, both 1 here. Dismiss
  // answers nothing. Unknown labels, paths and scripted failures answer with errors.
  const shell::MessageDialogOptions confirm{.kind = shell::DialogKind::Warning,
                                            .title = "清空历史",
                                            .message = "确定清空未固定的历史记录？常用条目会保留。",
                                            .buttons = {"清空", "取消"},
                                            .defaultButton = 1,
                                            .cancelButton = 1,
                                            .parent = 0x20010};
  struct Case {
    DialogAnswer answer;
    std::string expected;
  };
  const Case cases[] = {
      {DialogAnswer::Button("清空"), "0"},
      {DialogAnswer::Button("取消"), "1"},
      {DialogAnswer::Enter(), "1"},
      {DialogAnswer::Escape(), "1"},
      {DialogAnswer::Dismiss(), "none"},
      {DialogAnswer::Button("OK"), "error: sim: no button \"OK\" in the dialog"},
      {DialogAnswer::Path("/tmp/x"), "error: sim: a path does not answer a message dialog"},
      {DialogAnswer::Fail("dialog failed"), "error: dialog failed"},
  };
  for (const Case& c : cases) shell.ScriptDialog(c.answer);
  // Dialogs block a worker task, not the UI thread.
  std::vector<std::string> answers;
  std::thread worker([&] {
    for (size_t i = 0; i < std::size(cases); ++i) answers.push_back(describe(shell.ShowMessageDialog(confirm)));
  });
  worker.join();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(answers.at(i), cases[i].expected) << i;
  EXPECT_EQ(shell.DialogAnswersLeft(), 0u);

  EXPECT_EQ(describe(shell.ShowMessageDialog(confirm)), "none") << "without an answer: the close box";
  const shell::MessageDialogOptions plain{.kind = shell::DialogKind::Info, .title = "t", .message = "m",
                                          .buttons = {}, .defaultButton = {}, .cancelButton = {}, .parent = 0};
  shell.ScriptDialog(DialogAnswer::Enter());
  shell.ScriptDialog(DialogAnswer::Escape());
  EXPECT_EQ(describe(shell.ShowMessageDialog(plain)), "0") << "Enter picks the only button";
  EXPECT_EQ(describe(shell.ShowMessageDialog(plain)), "none") << "no cancel button: Escape picks nothing";

  // Every dialog shown is logged, answered or not: the eight scripted ones plus three more.
  const std::vector<ShownDialog> shown = shell.Dialogs();
  ASSERT_EQ(shown.size(), std::size(cases) + 3);
  EXPECT_EQ(shown[0].type, ShownDialog::Type::Message);
  EXPECT_EQ(shown[0].message, confirm);
}

TEST_F(SimShellTest, FileDialogsAnswerAPathNothingOrAnError) {
  // File dialogs use the same queue. A path answers with itself, Escape with nothing, a failure
  // with its error and a button with an error. An empty queue answers nothing.
  const shell::FileDialogOptions save{.title = "",
                                      .defaultName = "kelvarine-history.json",
                                      .filters = {{"JSON", "*.json"}},
                                      .parent = 0};
  shell.ScriptDialog(DialogAnswer::Path("/home/u/backup.txt"));
  shell.ScriptDialog(DialogAnswer::Escape());
  shell.ScriptDialog(DialogAnswer::Fail("no portal"));
  shell.ScriptDialog(DialogAnswer::Button("Save"));

  EXPECT_EQ(describe(shell.SaveFileDialog(save)), "/home/u/backup.txt");
  EXPECT_EQ(describe(shell.OpenFileDialog(save)), "none");
  EXPECT_EQ(describe(shell.SaveFileDialog(save)), "error: no portal");
  EXPECT_EQ(describe(shell.OpenFileDialog(save)), "error: sim: a button does not answer a file dialog");
  EXPECT_EQ(describe(shell.OpenFileDialog(save)), "none") << "without an answer: cancelled";

  // Save and open dialogs are logged with their type and options, in call order.
  const std::vector<ShownDialog> shown = shell.Dialogs();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].type, ShownDialog::Type::SaveFile);
  EXPECT_EQ(shown[0].file, save);
  EXPECT_EQ(shown[1].type, ShownDialog::Type::OpenFile);
}

// Reopen returns whether a handler is set, and tells the handler whether any window is visible:
// false while the panel is hidden, true once it is shown.
TEST_F(SimShellTest, ReopenTellsWhetherAnyWindowIsVisible) {
  std::vector<bool> seen;
  EXPECT_FALSE(shell.Reopen()) << "nobody listens";
  shell.SetReopenHandler([&](bool hasVisibleWindows) { seen.push_back(hasVisibleWindows); });
  auto panel = open("panel");
  EXPECT_TRUE(shell.Reopen());
  onUi([&] { panel->Show(); });
  EXPECT_TRUE(shell.Reopen());
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(SimShellTest, PageEventsAreRecordedUntilTheEnd) {
  // Page events are logged from any thread, in emit order, until Quit; the event emitted after
  // Quit is dropped.
  shell.EmitToPages("panel:shown", true);
  std::thread([&] { shell.EmitToPages("clip:updated", 3); }).join();
  shell.Quit();
  shell.EmitToPages("history:added", nullptr);
  EXPECT_EQ(shell.PageEvents(), (std::vector<PageEvent>{{"panel:shown", true}, {"clip:updated", 3}}));
}

}  // namespace
}  // namespace kv::platform::sim
