// The settings window: created on demand, hidden on close, destroyed after a
// minute of being hidden unless minimised; toggle and re-open.

#include <ostream>
#include <vector>

#include "coordinator_fixture.h"

namespace kv::coordinator::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

class SettingsWindowTest : public CoordinatorTest {
 protected:
  // Returns 0 when no settings window exists; NativeHandle is read on the UI thread.
  WindowId Settings() {
    const std::shared_ptr<shell::WebWindow> window = coordinator.GetSettingsWindow();
    WindowId handle = 0;
    if (window) sim.RunOnUIThreadAndWait([&] { handle = window->NativeHandle(); });
    return handle;
  }

  SimWindowState State(WindowId window) const { return sim.Window(window).value(); }
};

TEST_F(SettingsWindowTest, CreatedOnDemandWithItsOptions) {
  // Nothing is created before the first request.
  EXPECT_EQ(coordinator.GetSettingsWindow(), nullptr);
  coordinator.ShowSettings();
  Flush();

  ASSERT_THAT(sim.Windows(), SizeIs(1));
  const SimWindowState settings = sim.Windows()[0];
  // The options ask for a hidden window, yet it is visible and focused afterwards, so ShowSettings
  // shows it after creating it.
  EXPECT_EQ(settings.options, (shell::WindowOptions{.title = "Kelvarine 设置",
                                                    .url = "/?view=settings",
                                                    .size = {860, 600},
                                                    .minSize = {720, 520},
                                                    .frameless = true,
                                                    .hidden = true,
                                                    .alwaysOnTop = false,
                                                    .background = {250, 250, 248, 255},
                                                    .showInTaskbar = true}));
  EXPECT_TRUE(settings.visible);
  EXPECT_TRUE(settings.focused);
  EXPECT_EQ(Settings(), settings.handle);
}

TEST_F(SettingsWindowTest, CloseHidesAndTheSameWindowComesBackWithin60s) {
  coordinator.ShowSettings();
  const WindowId first = Settings();
  // The user's close only hides the window.
  ASSERT_TRUE(sim.UserClose(first));
  EXPECT_FALSE(State(first).visible);
  EXPECT_FALSE(State(first).closed);

  // 59 s is inside the 60 s idle limit, so the same window is reused.
  Advance(59s);
  coordinator.ShowSettings();
  EXPECT_EQ(Settings(), first);
  EXPECT_TRUE(State(first).visible);

  // Showing cancelled the destruction for good.
  Advance(10min);
  EXPECT_FALSE(State(first).closed);
  EXPECT_THAT(sim.Windows(), SizeIs(1));
}

TEST_F(SettingsWindowTest, DestroyedAfter60sHiddenAndCreatedAfreshNextTime) {
  coordinator.ShowSettings();
  const WindowId first = Settings();
  ASSERT_TRUE(sim.UserClose(first));

  // The destruction fires exactly 60000 ms after the close.
  Advance(59999ms);
  EXPECT_FALSE(State(first).closed);
  Advance(1ms);
  EXPECT_TRUE(State(first).closed);
  // The coordinator also drops its reference to the destroyed window.
  EXPECT_EQ(coordinator.GetSettingsWindow(), nullptr);

  coordinator.ShowSettings();
  // A new window is created, so the simulator now records two.
  EXPECT_NE(Settings(), first);
  EXPECT_THAT(sim.Windows(), SizeIs(2));
  EXPECT_TRUE(State(Settings()).visible);
}

TEST_F(SettingsWindowTest, AMinimisedWindowIsNeverDestroyed) {
  coordinator.ShowSettings();
  const WindowId settings = Settings();
  ASSERT_TRUE(sim.UserMinimise(settings));
  // The close happens while the window is minimised, and a minimised window is never destroyed,
  // even after ten minutes.
  ASSERT_TRUE(sim.UserClose(settings));  // from the task bar while minimised

  Advance(10min);
  EXPECT_FALSE(State(settings).closed);
  EXPECT_EQ(Settings(), settings);
}

struct ToggleSettingsCase {
  const char* name;
  // Start gives the state of the settings window when the toggle runs; Absent means none was ever
  // created.
  enum class Start { Absent, Focused, Behind, Minimised, Hidden } start;
  bool wantVisible;
  bool wantFocused;
};

void PrintTo(const ToggleSettingsCase& c, std::ostream* os) { *os << c.name; }

class ToggleSettingsTest : public SettingsWindowTest, public ::testing::WithParamInterface<ToggleSettingsCase> {};

TEST_P(ToggleSettingsTest, HidesOnlyAVisibleFocusedWindow) {
  using Start = ToggleSettingsCase::Start;
  const ToggleSettingsCase& c = GetParam();
  // For Absent, before stays 0 because no window exists yet.
  if (c.start != Start::Absent) coordinator.ShowSettings();
  const WindowId before = Settings();
  switch (c.start) {
    case Start::Behind: sim.UserFocusElsewhere(editor); break;
    case Start::Minimised: sim.UserMinimise(before); break;
    case Start::Hidden: sim.UserClose(before); break;
    case Start::Absent:
    case Start::Focused: break;
  }

  coordinator.ToggleSettings();
  Flush();
  const SimWindowState after = State(Settings());
  if (c.start != Start::Absent) {
    // Every existing window is reused rather than replaced.
    EXPECT_EQ(after.handle, before);
  }
  EXPECT_EQ(after.visible, c.wantVisible);
  EXPECT_EQ(after.focused, c.wantFocused);
  // No case leaves the window minimised: the Minimised case is restored, and the others were never
  // minimised.
  EXPECT_FALSE(after.minimised);
}

// Only a visible, focused window is hidden; being absent, behind another window, minimised or
// hidden all end visible and focused.
INSTANTIATE_TEST_SUITE_P(
    Coordinator, ToggleSettingsTest,
    ::testing::Values(ToggleSettingsCase{"absent: created and shown", ToggleSettingsCase::Start::Absent, true, true},
                      ToggleSettingsCase{"visible and focused: hidden", ToggleSettingsCase::Start::Focused, false,
                                         false},
                      ToggleSettingsCase{"visible behind another window: brought to the front",
                                         ToggleSettingsCase::Start::Behind, true, true},
                      ToggleSettingsCase{"minimised: restored", ToggleSettingsCase::Start::Minimised, true, true},
                      ToggleSettingsCase{"hidden: shown", ToggleSettingsCase::Start::Hidden, true, true}));

TEST_F(SettingsWindowTest, ToggleHideStartsTheIdleDestruction) {
  coordinator.ShowSettings();
  const WindowId settings = Settings();
  // The window is visible and focused, so this toggle hides it.
  coordinator.ToggleSettings();
  // A hide by toggle starts the same 60 s destruction as a close.
  Advance(60s);
  EXPECT_TRUE(State(settings).closed);
}

TEST_F(SettingsWindowTest, OpeningSettingsOverAFocusedPanelHidesThePanelButKeepsTheFocusThere) {
  OpenPanel();
  ShowPanel();
  coordinator.ShowSettings();
  Flush();
  const WindowId settings = Settings();

  // The panel goes by the usual focus-loss dismissal, 120 ms after settings took the focus.
  Advance(119ms);
  EXPECT_TRUE(Panel().visible);
  Advance(1ms);
  EXPECT_FALSE(Panel().visible);
  EXPECT_TRUE(State(settings).focused);
  EXPECT_EQ(desktop.ForegroundWindow(), settings);
  // No activations are recorded, so the dismissal does not hand the focus back to the editor the
  // way a toggle hide does.
  EXPECT_THAT(desktop.Activations(), IsEmpty());
}

TEST_F(SettingsWindowTest, OpeningSettingsCancelsAPendingDismissalOfThePanel) {
  OpenPanel();
  ShowPanel();
  sim.UserFocusElsewhere(editor);
  // 60 ms into the 120 ms wait that started with the loss to the editor.
  Advance(60ms);
  coordinator.ShowSettings();
  // Opening settings cancelled the pending dismissal, so the panel is still up a second later.
  Advance(1s);
  EXPECT_TRUE(Panel().visible);
}

TEST_F(SettingsWindowTest, ReopenShowsSettingsOnlyWhenNothingIsVisible) {
  OpenPanel();
  // Binds the shell's reopen to settings.
  coordinator.BindDockReopenToSettings();
  ShowPanel();
  // A reopen while the panel is visible creates no settings window.
  ASSERT_TRUE(sim.Reopen());
  EXPECT_EQ(coordinator.GetSettingsWindow(), nullptr);

  coordinator.HideMainWindow();
  // Once nothing is visible, a reopen creates the settings window and shows it.
  ASSERT_TRUE(sim.Reopen());
  ASSERT_NE(Settings(), 0u);
  EXPECT_TRUE(State(Settings()).visible);
}

}  // namespace
}  // namespace kv::coordinator::testing

namespace kv::coordinator::testing {
namespace {

class SettingsTitleTest : public StoredCoordinatorTest {
 protected:
  // Reads the title from the options the simulator recorded for the window's handle.
  std::string Title() {
    const std::shared_ptr<shell::WebWindow> window = coordinator.GetSettingsWindow();
    WindowId handle = 0;
    if (window) sim.RunOnUIThreadAndWait([&] { handle = window->NativeHandle(); });
    return sim.Window(handle).value().options.title;
  }
};

// The title is the stored language's when the window is made, and follows a
// change of language while it exists.
TEST_F(SettingsTitleTest, FollowsTheInterfaceLanguage) {
  // Stored before the window exists, so it decides the title at creation.
  ASSERT_TRUE(store->SetStringSetting(store::keys::kLanguage, "en").has_value());
  coordinator.ShowSettings();
  Flush();
  EXPECT_EQ(Title(), "Kelvarine Settings");

  const struct {
    const char* language;
    const char* title;
  } cases[] = {{"zh-CN", "Kelvarine 设置"}, {"en-US", "Kelvarine Settings"}, {"fr", "Kelvarine 设置"}};
  for (const auto& c : cases) {
    // ApplyLanguage retitles the existing window without recreating it.
    coordinator.ApplyLanguage(c.language);
    EXPECT_EQ(Title(), c.title) << c.language;
  }
}

}  // namespace
}  // namespace kv::coordinator::testing
