// The shell's windows with their pages, under Wine: the WebView2 test runtime
// beside this test stands in for WebView2Loader.dll, so the host's creation,
// focus, resize, recovery and suspension paths run as they do on Windows.
// Every case ends with no reference left on the runtime's objects and no
// call the runtime does not implement.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <WebView2.h>

#include "platform/system_port.h"
#include "platform/windows/shell_win32.h"
#include "platform/windows/shell_window.h"
#include "webview2_runtime/control.h"
#include "win_test_support.h"

namespace kv::platform::windows {
namespace {

namespace runtime = kv::testing::webview2;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::PumpUntil;

class NoSystem final : public SystemPort {
 public:
  std::string Description() override { return "test"; }
  Result<> OpenURL(std::string_view) override { return {}; }
};

// The two kinds of window the program makes.
shell::WindowOptions panelOptions() {
  shell::WindowOptions options;
  options.title = "panel";
  options.url = "/";
  options.size = {360, 480};
  options.minSize = {300, 300};
  options.frameless = true;
  options.hidden = true;
  options.alwaysOnTop = true;
  options.background = {0, 0, 0, 0};
  options.showInTaskbar = false;
  return options;
}

shell::WindowOptions settingsOptions() {
  shell::WindowOptions options;
  options.title = "settings";
  options.url = "/?view=settings";
  options.size = {640, 480};
  options.minSize = {400, 300};
  options.frameless = true;
  return options;
}

const shell::WindowOptions kPanel = panelOptions();
const shell::WindowOptions kSettings = settingsOptions();

class WebViewHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name the host loads: this test's folder comes first in the search.
    const HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
    ASSERT_NE(loader, nullptr);
    const auto controlOf =
        reinterpret_cast<runtime::ControlFn>(reinterpret_cast<void*>(GetProcAddress(loader, runtime::kControlExport)));
    ASSERT_NE(controlOf, nullptr) << "WebView2Loader.dll beside the test is not the test runtime";
    control = controlOf();
    newShell();
  }

  // A shell of its own for each case of a table; the runtime stays loaded.
  void newShell() {
    shell.reset();
    shell.emplace(GetModuleHandleW(nullptr), L"", system);
    shell->OnPagesFailed([this] { ++pagesFailedTold; });
    pagesFailedTold = 0;
  }

  void TearDown() override {
    if (!control) return;
    shell.reset();
    EXPECT_TRUE(PumpUntil([&] { return control->LiveReferences() == 0; }, std::chrono::seconds(5)))
        << control->LiveReferences() << " references left on the runtime's objects";
    EXPECT_THAT(control->Faults(), IsEmpty());
  }

  std::shared_ptr<Win32WebWindow> open(const shell::WindowOptions& options) {
    return std::dynamic_pointer_cast<Win32WebWindow>(shell->NewWindow(options));
  }

  std::optional<runtime::ViewState> view(int id) { return control->View(id); }
  int viewCount() { return static_cast<int>(control->Views().size()); }

  // Waits until view `id` has loaded its document `loads` times.
  bool loaded(int id, int loads = 1) {
    return PumpUntil([&] { return view(id) && view(id)->loads >= loads; });
  }

  // The client area less `inset` 96-dpi pixels on every side.
  static RECT clientOf(const std::shared_ptr<Win32WebWindow>& window, int inset) {
    const HWND hwnd = reinterpret_cast<HWND>(window->NativeHandle());
    RECT r{};
    GetClientRect(hwnd, &r);
    const int scaled = MulDiv(inset, static_cast<int>(GetDpiForWindow(hwnd)), 96);
    InflateRect(&r, -scaled, -scaled);
    return r;
  }

  NoSystem system;
  runtime::Control* control = nullptr;
  std::optional<Win32Shell> shell;
  int pagesFailedTold = 0;
};

// A window made as soon as the runtime is found: the frame change during
// creation sends WM_SIZE, which emits an event to the page before the
// environment exists.
TEST_F(WebViewHostTest, AWindowMadeRightAfterTheStartGetsItsPage) {
  ASSERT_TRUE(shell->StartWebView().has_value());
  auto settings = open(kSettings);
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(loaded(1));
  const auto state = *view(1);
  EXPECT_EQ(state.url, L"https://kelvarine.invalid/?view=settings");
  EXPECT_EQ(state.servedStatus, 200);
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(control->EnvironmentsCreated(), 1);
}

// The web view takes every mouse message over its bounds: a frameless window
// keeps a resize edge free around it, a framed one gives it the client area.
TEST_F(WebViewHostTest, AFramelessWindowKeepsItsResizeEdgesFree) {
  ASSERT_TRUE(shell->StartWebView().has_value());
  const struct {
    const char* what;
    bool frameless;
    int inset;  // at 96 dpi
  } cases[] = {{"frameless", true, 6}, {"framed", false, 0}};
  int id = 0;
  for (const auto& c : cases) {
    shell::WindowOptions options = kSettings;
    options.frameless = c.frameless;
    auto window = open(options);
    ASSERT_TRUE(loaded(++id)) << c.what;
    RECT want = clientOf(window, c.inset);
    EXPECT_TRUE(EqualRect(&view(id)->bounds, &want)) << c.what;

    window->SetSize({700, 500});
    want = clientOf(window, c.inset);
    EXPECT_TRUE(EqualRect(&view(id)->bounds, &want)) << c.what << ", resized";
  }
}

// Typing goes to the page only once the focus is moved into it: on Focus(),
// also when asked before the web view exists, and on every activation.
TEST_F(WebViewHostTest, TheFocusIsMovedIntoThePage) {
  ASSERT_TRUE(shell->StartWebView().has_value());
  control->HoldControllers(true);
  auto settings = open(kSettings);
  settings->Focus();
  control->HoldControllers(false);
  ASSERT_TRUE(loaded(1));
  EXPECT_GE(view(1)->focusMoves, 1) << "a Focus() before the web view existed was dropped";

  const HWND hwnd = reinterpret_cast<HWND>(settings->NativeHandle());
  for (const UINT message : {WM_ACTIVATE, WM_SETFOCUS}) {
    const int before = view(1)->focusMoves;
    SendMessageW(hwnd, message, message == WM_ACTIVATE ? WA_ACTIVE : 0, 0);
    EXPECT_GT(view(1)->focusMoves, before) << message;
  }
}

TEST_F(WebViewHostTest, MovingTheWindowTellsTheWebView) {
  ASSERT_TRUE(shell->StartWebView().has_value());
  auto settings = open(kSettings);
  ASSERT_TRUE(loaded(1));
  const int before = view(1)->positionNotices;
  SetWindowPos(reinterpret_cast<HWND>(settings->NativeHandle()), nullptr, 40, 50, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GT(view(1)->positionNotices, before);
}

// After a renderer or browser process ends the page shows nothing: the host
// makes the web view again (with a new environment after the browser's end)
// and the page loads anew.
TEST_F(WebViewHostTest, AFailedProcessIsFollowedByANewWebView) {
  const struct {
    const char* what;
    int kind;
    int environments;
  } cases[] = {
      {"renderer", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, 1},
      {"browser", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    newShell();
    const int first = viewCount() + 1;
    ASSERT_TRUE(shell->StartWebView().has_value());
    const int environmentsBefore = control->EnvironmentsCreated();
    auto panel = open(kPanel);
    ASSERT_TRUE(loaded(first));
    ASSERT_TRUE(control->FailProcess(first, c.kind));
    ASSERT_TRUE(PumpUntil([&] { return viewCount() == first + 1 && view(first + 1)->loads == 1; }))
        << "no new web view after the process failed";
    EXPECT_TRUE(view(first)->closed);
    EXPECT_EQ(control->EnvironmentsCreated() - environmentsBefore, c.environments);
    EXPECT_FALSE(view(first + 1)->visible) << "the hidden panel's new web view is hidden too";
  }
}

// A page that cannot be made leaves no invisible window behind that takes the
// focus, and the user is told once.
TEST_F(WebViewHostTest, ACreationFailureHidesTheTranslucentWindowAndIsTold) {
  const struct {
    const char* what;
    runtime::Stage stage;
  } cases[] = {{"environment", runtime::Stage::Environment}, {"controller", runtime::Stage::Controller}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    newShell();
    control->FailNextCreation(c.stage, E_ACCESSDENIED);
    ASSERT_TRUE(shell->StartWebView().has_value());
    auto panel = open(kPanel);
    ASSERT_TRUE(PumpUntil([&] { return pagesFailedTold > 0; })) << "the user was not told";
    panel->Show();
    panel->Focus();
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_FALSE(panel->IsFocused());
    auto second = open(kPanel);
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(pagesFailedTold, 1);
  }
}

TEST_F(WebViewHostTest, BackgroundAlphaIsOpaqueOrTransparentOnly) {
  ASSERT_TRUE(shell->StartWebView().has_value());
  auto settings = open(kSettings);
  ASSERT_TRUE(loaded(1));
  const struct {
    uint8_t alpha;
    bool accepted;
  } cases[] = {{0, true}, {255, true}, {128, false}, {1, false}, {254, false}};
  for (const auto& c : cases) {
    const Result<> set = settings->SetBackgroundColour({10, 20, 30, c.alpha});
    EXPECT_EQ(set.has_value(), c.accepted) << int{c.alpha};
    if (c.accepted) {
      EXPECT_EQ(view(1)->backgroundAlpha, c.alpha);
    }
  }
}

// A hidden panel whose web view arrives late is suspended once its page has
// loaded (navigating resumes a view suspended before); showing resumes it.
TEST_F(WebViewHostTest, AHiddenPanelIsSuspendedEvenWhenItsWebViewComesLate) {
  ASSERT_TRUE(shell->StartWebView().has_value());
  control->HoldControllers(true);
  auto panel = open(kPanel);
  panel->Hide();
  control->HoldControllers(false);
  ASSERT_TRUE(loaded(1));
  EXPECT_TRUE(PumpUntil([&] { return view(1)->suspended; })) << "the late web view of a hidden panel runs on";

  panel->Show();
  EXPECT_TRUE(view(1)->visible);
  EXPECT_FALSE(view(1)->suspended);
  panel->Hide();
  EXPECT_TRUE(PumpUntil([&] { return view(1)->suspended; }));
}

// The page's calls are answered, also one whose text the bridge cannot read.
TEST_F(WebViewHostTest, EveryCallOfThePageIsAnswered) {
  ASSERT_TRUE(shell->StartWebView().has_value());
  auto settings = open(kSettings);
  ASSERT_TRUE(loaded(1));
  const struct {
    const wchar_t* call;
    const wchar_t* answer;  // a part of the answer
  } cases[] = {
      {LR"({"type":"call","id":1,"service":"Shell","method":"Platform","args":[]})", LR"("result":"windows")"},
      {LR"({"type":"call","id":2,"service":"Shell","method":"OpenURL","args":["https://x.invalid/\ud800"]})",
       LR"("error":"bridge: a text holds a lone UTF-16 surrogate")"},
  };
  for (const auto& c : cases) {
    const size_t before = view(1)->posted.size();
    ASSERT_TRUE(control->PageMessage(1, c.call));
    ASSERT_TRUE(PumpUntil([&] { return view(1)->posted.size() > before; })) << "no answer to " << c.call;
    EXPECT_THAT(view(1)->posted.back(), HasSubstr(c.answer));
  }
}

}  // namespace
}  // namespace kv::platform::windows
