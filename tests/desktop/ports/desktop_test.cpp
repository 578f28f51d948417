// Focus, processes and geometry of a real X desktop with openbox.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/linux/clipboard.h"
#include "platform/linux/desktop.h"
#include "platform/linux/key_input.h"
#include "platform/linux/overlays.h"
#include "platform/linux/work_areas.h"
#include "ports_fixture.h"

namespace kv::desktoptest {
namespace {

namespace vk = platform::vk;

// Fixture that gives each desktop test an X11Desktop and key injection, on top of the X session
// that PortsTest sets up.
class DesktopTest : public PortsTest {
 protected:
  // Moves the started app out of its optional so a test can hold an EntryApp directly. A failed
  // start is reported through EXPECT_TRUE.
  EntryApp StartApp(const std::string& title) {
    auto app = session().StartEntryApp(title);
    EXPECT_TRUE(app);
    return std::move(*app);
  }

  platform::x11::X11Desktop desktop_;
  platform::x11::SyntheticKeys synthetic_;
  // Built from synthetic_. synthetic_ is declared just above, so it is constructed first; putting
  // keys_ before it would hand keys_ an object not yet constructed.
  platform::x11::X11KeyInput keys_{synthetic_};
};

TEST_F(DesktopTest, TheForegroundWindowLeadsToItsProcessAndExecutable) {
  EntryApp app = StartApp("kv-owner");
  // The window manager hands out focus asynchronously, so the test polls until the new window is
  // in the foreground before querying it.
  ASSERT_TRUE(XSession::WaitUntil([&] { return desktop_.ForegroundWindow() == app.window(); }));
  // Goes from window to process id, then from process id to executable path. The path must be the
  // entry app binary that the build names in KV_ENTRY_APP.
  EXPECT_EQ(desktop_.WindowProcess(app.window()), static_cast<platform::ProcessId>(app.pid()));
  EXPECT_EQ(desktop_.ProcessExecutablePath(app.pid()), std::string(KV_ENTRY_APP));
  EXPECT_EQ(desktop_.OwnProcessId(), static_cast<platform::ProcessId>(getpid()));
  EXPECT_TRUE(desktop_.IsWindow(app.window()));
}

// Sandboxed clients put their in-sandbox PID there (2 for Flatpak).
TEST_F(DesktopTest, AWindowIsTracedToItsRealProcessWhateverItsPidPropertySays) {
  EntryApp app = StartApp("kv-sandboxed");
  // xprop writes 2 into _NET_WM_PID as a 32-bit cardinal, as a Flatpak client would.
  ASSERT_TRUE(session().Tool({"xprop", "-id", std::to_string(app.window()), "-f", "_NET_WM_PID", "32c", "-set",
                              "_NET_WM_PID", "2"}));
  // Polls until reading the property back shows "= 2", so the lookup below sees the changed value.
  ASSERT_TRUE(XSession::WaitUntil([&] {
    auto said = session().Tool({"xprop", "-id", std::to_string(app.window()), "_NET_WM_PID"});
    return said && said->find("= 2") != std::string::npos;
  }));
  // The answer must still be the real pid, so WindowProcess cannot simply be returning the
  // property's value.
  const platform::ProcessId process = desktop_.WindowProcess(app.window());
  EXPECT_EQ(process, static_cast<platform::ProcessId>(app.pid()));
  EXPECT_EQ(desktop_.ProcessExecutablePath(process), std::string(KV_ENTRY_APP));
}

TEST_F(DesktopTest, GoneWindowsAndUnknownProcessesAnswerNothing) {
  // An id the test expects no window to have. Each query gives its empty answer (false, 0 or no
  // value).
  EXPECT_FALSE(desktop_.IsWindow(0x7ffffff));
  EXPECT_EQ(desktop_.WindowProcess(0x7ffffff), 0u);
  EXPECT_FALSE(desktop_.WindowRect(0x7ffffff).has_value());
  // A process id that does not exist (above the kernel's maximum).
  EXPECT_FALSE(desktop_.ProcessExecutablePath(0x7fffffff).has_value());
  // Process id 0 has no executable path either.
  EXPECT_FALSE(desktop_.ProcessExecutablePath(0).has_value());
}

TEST_F(DesktopTest, FocusReturnsToTheRememberedWindowAndThePasteLandsThere) {
  // A clipboard of its own that owns the selection during the paste. X11 fetches the text from its
  // owner, so this object must outlive the key presses.
  platform::x11::X11Clipboard clipboard;
  ASSERT_TRUE(clipboard.Init().has_value());
  EntryApp target = StartApp("kv-target");
  ASSERT_TRUE(XSession::WaitUntil([&] { return desktop_.ForegroundWindow() == target.window(); }));
  // Taken once target has the focus; this is the window the paste must return to.
  const platform::WindowId remembered = desktop_.ForegroundWindow();
  EntryApp other = StartApp("kv-other");  // takes the focus
  ASSERT_NE(desktop_.ForegroundWindow(), remembered);

  // Written before the focus moves back, so the text is on offer when Control+V arrives.
  clipboard.WriteText("pasted back");
  ASSERT_TRUE(desktop_.ActivateWindow(remembered));
  ASSERT_TRUE(XSession::WaitUntil([&] { return desktop_.ForegroundWindow() == remembered; }));
  // Control down, V down, V up, Control up, the order a user types Control+V. Releasing Control
  // last keeps V modified.
  for (auto [key, up] : {std::pair{vk::kControl, false}, {vk::kV, false}, {vk::kV, true}, {vk::kControl, true}}) {
    ASSERT_TRUE(keys_.SendKey(key, up).has_value());
  }
  EXPECT_TRUE(target.WaitForText("pasted back")) << target.Text();
  // other held the focus until ActivateWindow and received nothing, so the paste went only to the
  // remembered window.
  EXPECT_EQ(other.Text(), "");
}

TEST_F(DesktopTest, KeyStateFollowsInjectedKeys) {
  EXPECT_FALSE(keys_.IsKeyDown(vk::kShift));
  // Pressing the left Shift makes both the generic key and the side-specific key report down.
  ASSERT_TRUE(keys_.SendKey(vk::kLeftShift, false).has_value());
  EXPECT_TRUE(keys_.IsKeyDown(vk::kShift));
  EXPECT_TRUE(keys_.IsKeyDown(vk::kLeftShift));
  // Releasing the generic Shift also lets go of the left Shift that was pressed.
  keys_.ReleaseKey(vk::kShift);
  EXPECT_FALSE(keys_.IsKeyDown(vk::kShift));
  EXPECT_FALSE(keys_.SendKey(0xE8, false).has_value());  // no X key for an unassigned code
}

TEST_F(DesktopTest, WorkAreaIsTheMonitorWithinTheWindowManagersWorkArea) {
  auto area = desktop_.WorkAreaAt({10, 10});
  ASSERT_TRUE(area.has_value());
  // The session's whole 1280x800 screen, since no panel reserves space yet.
  EXPECT_EQ(*area, (Rect{0, 0, 1280, 800}));
  // A point off the screen gets the nearest monitor.
  EXPECT_EQ(desktop_.WorkAreaAt({5000, -40}), area);
}

// One wide screen split into two monitors, as a user's two screens show.
TEST_F(DesktopTest, EachMonitorHasItsOwnWorkArea) {
  // xrandr splits the screen into two 640x800 monitors; the number after each slash is the size in
  // millimetres.
  ASSERT_TRUE(session().Tool({"xrandr", "--setmonitor", "kv-left", "640/170x800/210+0+0", "screen"}));
  ASSERT_TRUE(session().Tool({"xrandr", "--setmonitor", "kv-right", "640/170x800/210+640+0", "none"}));
  // Rect holds left, top, right, bottom, so the right monitor runs from x 640 to x 1280.
  EXPECT_EQ(desktop_.WorkAreaAt({100, 400}), (Rect{0, 0, 640, 800}));
  EXPECT_EQ(desktop_.WorkAreaAt({900, 400}), (Rect{640, 0, 1280, 800}));

  // A 60-pixel panel along the top of the right monitor only: the left one
  // keeps its whole height.
  EntryApp panel = StartApp("kv-panel");
  // _NET_WM_STRUT_PARTIAL reserves top=60 for x 640 through 1279 only, so just the right monitor
  // loses its upper 60 rows.
  ASSERT_TRUE(session().Tool({"xprop", "-id", std::to_string(panel.window()), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                              "_NET_WM_STRUT_PARTIAL", "0,0,60,0,0,0,0,0,640,1279,0,0"}));
  EXPECT_EQ(desktop_.WorkAreaAt({900, 400}), (Rect{640, 60, 1280, 800}));
  EXPECT_EQ(desktop_.WorkAreaAt({100, 400}), (Rect{0, 0, 640, 800}));

  // Areas the window manager publishes per monitor win over the reservations.
  ASSERT_TRUE(session().Tool({"xprop", "-root", "-f", "_GTK_WORKAREAS_D0", "32c", "-set", "_GTK_WORKAREAS_D0",
                              "0,0,640,770,640,30,640,740"}));
  // Each group of four values is x, y, width, height. For example, 640,30,640,740 gives the right
  // monitor Rect{640, 30, 1280, 770}.
  EXPECT_EQ(desktop_.WorkAreaAt({100, 400}), (Rect{0, 0, 640, 770}));
  EXPECT_EQ(desktop_.WorkAreaAt({900, 400}), (Rect{640, 30, 1280, 770}));
}

// Checks MonitorWorkArea without an X server: a 2560x800 screen split at x 1280, with one strut
// per case.
TEST(WorkAreas, StrutsReserveOnlyTheMonitorsTheyReach) {
  const Size screen{2560, 800};
  const Rect left{0, 0, 1280, 800};
  const Rect right{1280, 0, 2560, 800};
  // Dereferences the result of FromProperty, so every case's values must parse. The 4-value form
  // covers whole edges; the 12-value form adds start and end coordinates.
  auto strut = [&](std::vector<long> values) { return *platform::x11::Strut::FromProperty(values, screen); };
  const struct {
    const char* name;
    std::vector<long> values;
    Rect wantLeft, wantRight;
  } cases[] = {
      {"top panel on the right monitor", {0, 0, 60, 0, 0, 0, 0, 0, 1280, 2559, 0, 0}, left, {1280, 60, 2560, 800}},
      {"bottom panel on the left monitor", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1279}, {0, 0, 1280, 760}, right},
      {"left dock", {48, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}, {48, 0, 1280, 800}, right},
      {"right dock", {0, 30, 0, 0, 0, 0, 100, 700, 0, 0, 0, 0}, left, {1280, 0, 2530, 800}},
      {"whole-edge strut spans both", {0, 0, 25, 0}, {0, 25, 1280, 800}, {1280, 25, 2560, 800}},
      {"a strut over a whole monitor leaves it alone", {1300, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}, left, {1300, 0, 2560, 800}},
  };
  // Example: the right dock reserves 30 at the right edge for y 100 to 700. The right monitor then
  // ends at 2560 - 30 = 2530, and the left monitor lies outside the strut.
  for (const auto& c : cases) {
    const platform::x11::Strut struts[] = {strut(c.values)};
    EXPECT_EQ(platform::x11::MonitorWorkArea(left, screen, struts), c.wantLeft) << c.name;
    EXPECT_EQ(platform::x11::MonitorWorkArea(right, screen, struts), c.wantRight) << c.name;
  }
  // Three values fit neither property form, so no strut is made.
  EXPECT_FALSE(platform::x11::Strut::FromProperty(std::vector<long>{1, 2, 3}, screen).has_value());
}

TEST_F(DesktopTest, AMovedWindowReportsItsNewOuterRectangle) {
  EntryApp app = StartApp("kv-moved");
  auto before = desktop_.WindowRect(app.window());
  ASSERT_TRUE(before.has_value());
  // The move is asynchronous, so the test polls until the rectangle's top-left corner reads
  // 200,150.
  desktop_.MoveWindow(app.window(), {200, 150});
  ASSERT_TRUE(XSession::WaitUntil([&] {
    auto now = desktop_.WindowRect(app.window());
    return now && now->left == 200 && now->top == 150;
  })) << desktop_.WindowRect(app.window())->left << "," << desktop_.WindowRect(app.window())->top;
  auto after = desktop_.WindowRect(app.window());
  // Moving changes only the position; the outer size taken before the move must come back
  // unchanged.
  EXPECT_EQ(after->Width(), before->Width());
  EXPECT_EQ(after->Height(), before->Height());
  EXPECT_EQ(desktop_.WorkAreaOfWindow(app.window()), (Rect{0, 0, 1280, 800}));
}

TEST_F(DesktopTest, OverlaysAppearAtTheirRectangleWithoutTakingTheFocus) {
  EntryApp app = StartApp("kv-focused");
  platform::x11::X11Overlays overlays;
  // Measures at size 96; the mixed-script text must come out wider than "copied" alone.
  auto width = overlays.MeasureToastText("已复制 · copied", 96);
  ASSERT_TRUE(width.has_value());
  EXPECT_GT(*width, overlays.MeasureToastText("copied", 96).value_or(0));

  // The toast is the measured width plus 16 wide and 36 tall, running from y 200 to y 236.
  const Rect toast{300, 200, 300 + *width + 16, 236};
  ASSERT_TRUE(overlays.ShowToast("已复制 · copied", toast));
  ASSERT_TRUE(overlays.ShowPreview("预览 preview\nsecond line", {100, 400, 500, 600}));
  // Read before the wait so that xwininfo can be pointed at the toast window.
  const std::string id = std::to_string(overlays.ToastWindowId());
  std::string info;
  ASSERT_TRUE(XSession::WaitUntil([&] {
    info = session().Tool({"xwininfo", "-id", id}).value_or("");
    return info.find("IsViewable") != std::string::npos;
  }));
  EXPECT_NE(info.find("Absolute upper-left X:  300"), std::string::npos) << info;
  EXPECT_NE(info.find("Absolute upper-left Y:  200"), std::string::npos) << info;
  EXPECT_NE(info.find("Width: " + std::to_string(toast.Width())), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 36"), std::string::npos) << info;
  // Override-redirect keeps the window manager from managing the toast, so the focus stays on app,
  // as checked next.
  EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
  EXPECT_EQ(desktop_.ForegroundWindow(), app.window());
  overlays.HideToast();
  // HideToast unmaps the window, which xwininfo then reports as IsUnMapped.
  ASSERT_TRUE(XSession::WaitUntil([&] {
    return session().Tool({"xwininfo", "-id", id}).value_or("").find("IsUnMapped") != std::string::npos;
  }));
}

}  // namespace
}  // namespace kv::desktoptest
