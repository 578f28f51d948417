// The panel: creation, toggle decision, hide sequence, focus-loss dismissal, pinning and
// the re-suspension of its web view.

#include <algorithm>
#include <chrono>
#include <ostream>
#include <vector>

#include "coordinator_fixture.h"

namespace kv::coordinator::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Json = shell::Json;

// The panel opens at the default cursor (screen centre): x 960, y pulled up
// so that 600 px fit above the 1040 px work area's bottom.
constexpr Point kShownAt{960, 440};
// Chosen so that a move can be seen: 1200 + 360 <= 1920 and 300 + 600 <= 1040, so a panel placed
// here keeps the cursor as its top-left corner.
constexpr Point kCursorLater{1200, 300};

// visible, focused and pinned give the state before the toggle; the want fields give the state
// after it; wantShownEvents lists only the "panel:shown" payloads sent by that toggle.
struct ToggleCase {
  const char* name;
  bool visible;
  bool focused;
  bool pinned;
  bool wantVisible;
  bool wantFocused;
  bool wantMoved;
  std::vector<Json> wantShownEvents;
};

// Lets gtest print the case by its name instead of as raw bytes.
void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class ToggleTest : public CoordinatorTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTest, FollowsTheDecisionTable) {
  const ToggleCase& c = GetParam();
  OpenPanel();
  coordinator.SetWindowPinned(c.pinned);
  if (c.visible) {
    ShowPanel();
    ASSERT_EQ(TopLeft(panel), kShownAt);
  }
  // For the hidden cases this only confirms that the editor is in front; for a shown panel it
  // starts a real focus loss.
  if (!c.focused) sim.UserFocusElsewhere(editor);
  // Events sent by the ShowPanel above are counted so that only the toggle's own events are
  // compared.
  const size_t shownBefore = PanelShown().size();
  // The cursor moves only after the panel was placed at kShownAt, so reaching kCursorLater proves
  // the toggle moved it.
  desktop.SetCursor(kCursorLater);

  coordinator.ToggleWindow();
  Advance(1s);  // past the 16 ms event and any focus-loss dismissal

  EXPECT_EQ(Panel().visible, c.wantVisible);
  EXPECT_EQ(Panel().focused, c.wantFocused);
  EXPECT_EQ(TopLeft(panel) == kCursorLater, c.wantMoved) << ::testing::PrintToString(TopLeft(panel));
  const std::vector<Json> shown = PanelShown();
  // Compares just the slice sent after shownBefore.
  EXPECT_EQ(std::vector<Json>(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end()),
            c.wantShownEvents);
}

// Only a focused, pinned panel is hidden. Every other shown panel stays up, moves to the cursor
// and sends no new "panel:shown", and the unfocused cases regain focus before the 120 ms dismissal
// can fire.
INSTANTIATE_TEST_SUITE_P(
    Coordinator, ToggleTest,
    ::testing::Values(
        ToggleCase{"hidden: shown at the cursor", false, false, false, true, true, true, {true}},
        ToggleCase{"hidden and pinned: shown", false, false, true, true, true, true, {true}},
        ToggleCase{"focused and pinned: hidden", true, true, true, false, false, false, {false}},
        ToggleCase{
            "focused and unpinned: jumps to the cursor and keeps the focus", true, true, false, true, true, true, {}},
        ToggleCase{"unfocused and unpinned: brought to the front", true, false, false, true, true, true, {}},
        ToggleCase{"unfocused and pinned: brought to the front", true, false, true, true, true, true, {}}));

// Without CreatePanel both calls do nothing: no window is made and nothing reaches the page.
TEST_F(CoordinatorTest, ToggleWithoutPanelWindowDoesNothing) {
  coordinator.ToggleWindow();
  coordinator.HideMainWindow();
  Advance(1s);
  EXPECT_THAT(sim.Windows(), IsEmpty());
  EXPECT_THAT(sim.PageEvents(), IsEmpty());
}

TEST_F(CoordinatorTest, ShowRemembersTheUsersWindowAndAnnouncesItself16msLater) {
  OpenPanel();
  // The show itself is synchronous: after one Flush the panel is visible, focused and in front,
  // and its web view is no longer throttled.
  coordinator.ToggleWindow();
  Flush();
  EXPECT_TRUE(Panel().visible);
  EXPECT_TRUE(Panel().focused);
  EXPECT_FALSE(Panel().webViewThrottled);
  EXPECT_EQ(desktop.ForegroundWindow(), panel);

  // "panel:shown" is sent by a 16 ms timer: nothing at 15 ms, one true at 16 ms.
  Advance(15ms);
  EXPECT_THAT(PanelShown(), IsEmpty());
  Advance(1ms);
  EXPECT_THAT(PanelShown(), ElementsAre(true));

  // The hide gives the focus back to the window remembered before the show.
  coordinator.HideMainWindow();
  // The editor was in front when the toggle ran, so it is the window the hide brings back.
  EXPECT_EQ(desktop.ForegroundWindow(), editor);
}

TEST_F(CoordinatorTest, HideSequence) {
  OpenPanel();
  ShowPanel();
  // A preview is up so that the hide can be seen closing it too.
  ASSERT_TRUE(coordinator.ShowHoverPreview("a long entry", 40, 30));

  coordinator.HideMainWindow();
  EXPECT_FALSE(overlayPort.Preview().visible);
  EXPECT_FALSE(Panel().visible);
  EXPECT_TRUE(Panel().webViewThrottled);
  EXPECT_THAT(PanelShown(), ElementsAre(true, false));
  // Exactly one activation, for the remembered editor.
  EXPECT_EQ(desktop.Activations(), std::vector<WindowId>{editor});
  EXPECT_EQ(desktop.ForegroundWindow(), editor);

  // The front end is no longer receiving list events.
  coordinator.Emit(shell::events::kHistoryAdded);
  EXPECT_THAT(Delivered(shell::events::kHistoryAdded), IsEmpty());
}

TEST_F(CoordinatorTest, HidingAHiddenPanelOnlyHidesThePreview) {
  OpenPanel();
  ASSERT_TRUE(coordinator.ShowHoverPreview("a long entry", 40, 30));
  // The web view is woken by hand so a re-suspension would show up as throttled again.
  sim.WakeWebView(panel);

  coordinator.HideMainWindow();
  // The panel was never shown, so the hide schedules no re-suspension: the woken web view is still
  // unthrottled 10 s later.
  Advance(10s);  // well past a re-suspension
  EXPECT_FALSE(overlayPort.Preview().visible);
  EXPECT_THAT(PanelShown(), IsEmpty());
  // No focus is handed back and no "panel:shown" false is sent for a panel that was not up.
  EXPECT_THAT(desktop.Activations(), IsEmpty());
  EXPECT_FALSE(Panel().webViewThrottled);
}

TEST_F(CoordinatorTest, HideWithoutPanelWindowHidesThePreview) {
  // The preview is shown straight through the port, as there is no panel to anchor it.
  overlayPort.ShowPreview("text", {0, 0, 200, 100});
  coordinator.HideMainWindow();
  EXPECT_FALSE(overlayPort.Preview().visible);
}

TEST_F(CoordinatorTest, NoPanelOnceTheShellHasEnded) {
  // Once the shell has quit, no panel can be created.
  ASSERT_TRUE(sim.Quit());
  EXPECT_EQ(coordinator.CreatePanel(), nullptr);
  EXPECT_EQ(coordinator.GetWindow(), nullptr);
}

TEST_F(CoordinatorTest, ClosingThePanelHidesIt) {
  OpenPanel();
  ShowPanel();
  // With the closing hook installed at creation, the user's close only hides the window.
  ASSERT_TRUE(sim.UserClose(panel));
  EXPECT_FALSE(Panel().visible);
  EXPECT_FALSE(Panel().closed);
  // The same window comes back, since it was never closed.
  ShowPanel();
  EXPECT_TRUE(Panel().visible);
}

// --- Focus-loss dismissal ---

// Hold, Deliver and Grant play a window manager that lags under load: focus
// requests and focus events wait.
enum class Act { Lose, Regain, Pin, Unpin, Suspend, Resume, Hide, Toggle, Hold, Deliver, Grant };

// atMs is absolute virtual time counted from the show, not a gap since the previous step.
struct Step {
  int atMs;
  Act act;
};

struct DismissCase {
  const char* name;
  std::vector<Step> steps;
  // The panel must still be visible at hiddenAtMs - 1 and hidden at hiddenAtMs.
  int hiddenAtMs;  // -1: still up 5 s after the last step
};

void PrintTo(const DismissCase& c, std::ostream* os) { *os << c.name; }

class DismissTest : public CoordinatorTest, public ::testing::WithParamInterface<DismissCase> {
 protected:
  // Flush runs the focus events posted by each act before the next step's time is advanced.
  void run(Act act) {
    switch (act) {
      case Act::Lose: ASSERT_TRUE(sim.UserFocusElsewhere(editor)); break;
      case Act::Regain: ASSERT_TRUE(sim.UserFocus(panel)); break;
      case Act::Pin: coordinator.SetWindowPinned(true); break;
      case Act::Unpin: coordinator.SetWindowPinned(false); break;
      case Act::Suspend: coordinator.SetAutoHideSuspended(true); break;
      case Act::Resume: coordinator.SetAutoHideSuspended(false); break;
      case Act::Hide: coordinator.HideMainWindow(); break;
      case Act::Toggle: coordinator.ToggleWindow(); break;
      case Act::Hold: sim.HoldFocus(); break;
      case Act::Deliver: ASSERT_TRUE(sim.DeliverHeldFocusEvents()); break;
      case Act::Grant: ASSERT_TRUE(sim.GrantHeldFocus()); break;
    }
    Flush();
  }
};

TEST_P(DismissTest, HidesOnlyWhenTheLatestLossStandsFor120ms) {
  const DismissCase& c = GetParam();
  OpenPanel();
  ShowPanel();
  int now = 0;
  // Turns absolute step times into Advance calls; steps must be in rising order or the delta goes
  // negative.
  const auto advanceTo = [&](int ms) {
    Advance(std::chrono::milliseconds(ms - now));
    now = ms;
  };
  for (const Step& step : c.steps) {
    advanceTo(step.atMs);
    run(step.act);
  }
  if (c.hiddenAtMs < 0) {
    advanceTo(now + 5000);
    EXPECT_TRUE(Panel().visible);
    return;
  }
  // Checking one millisecond either side pins the dismissal to exactly 120 ms after the loss that
  // counts.
  advanceTo(c.hiddenAtMs - 1);
  EXPECT_TRUE(Panel().visible) << "at " << now << " ms";
  advanceTo(c.hiddenAtMs);
  EXPECT_FALSE(Panel().visible) << "at " << now << " ms";
}

// Worked times: a loss at 50 ms hides the panel at 170; a loss at 700 hides it at 820; with
// auto-hide suspended, Hide then Toggle shows the panel again and the loss at 30 hides it at 150
// without any Resume. In the held-focus cases the hide's own loss never dismisses the next show;
// only a later loss, for example at 400, hides the panel at 520.
INSTANTIATE_TEST_SUITE_P(
    Coordinator, DismissTest,
    ::testing::Values(
        DismissCase{"one loss", {{0, Act::Lose}}, 120},
        DismissCase{"two losses 50 ms apart", {{0, Act::Lose}, {25, Act::Regain}, {50, Act::Lose}}, 170},
        DismissCase{"loss, regained 100 ms later", {{0, Act::Lose}, {100, Act::Regain}}, -1},
        DismissCase{"loss while pinned, unpinned later", {{0, Act::Pin}, {10, Act::Lose}, {500, Act::Unpin}}, -1},
        DismissCase{"unpinned panel goes at the next loss",
                    {{0, Act::Pin}, {10, Act::Lose}, {500, Act::Unpin}, {600, Act::Regain}, {700, Act::Lose}},
                    820},
        DismissCase{"auto-hide suspended", {{0, Act::Suspend}, {10, Act::Lose}}, -1},
        DismissCase{
            "suspending cancels a pending dismissal", {{0, Act::Lose}, {60, Act::Suspend}, {80, Act::Resume}}, -1},
        DismissCase{"resuming waits for the next loss", {{0, Act::Suspend}, {10, Act::Lose}, {300, Act::Resume}}, -1},
        DismissCase{"hiding ends the suspension",
                    {{0, Act::Suspend}, {10, Act::Hide}, {20, Act::Toggle}, {30, Act::Lose}},
                    150},
        DismissCase{"the hide's loss spares a show whose focus comes late",
                    {{0, Act::Hide}, {10, Act::Hold}, {20, Act::Toggle}, {400, Act::Grant}},
                    -1},
        DismissCase{"the hide's loss reported after the next show spares it",
                    {{0, Act::Hold}, {10, Act::Hide}, {20, Act::Toggle}, {40, Act::Deliver}, {400, Act::Grant}},
                    -1},
        DismissCase{"a show whose focus came late goes at its next loss",
                    {{0, Act::Hold}, {10, Act::Hide}, {20, Act::Toggle}, {40, Act::Deliver}, {300, Act::Grant},
                     {400, Act::Lose}},
                    520}));

TEST_F(CoordinatorTest, PinningKeepsThePanelOnTop) {
  // The pin flag is kept even when there is no window to apply it to.
  coordinator.SetWindowPinned(true);  // without a panel only the flag changes
  EXPECT_TRUE(coordinator.IsMainWindowPinned());

  OpenPanel();
  coordinator.SetWindowPinned(true);
  // Pinning is applied to the window as always-on-top and undone by unpinning.
  EXPECT_TRUE(Panel().alwaysOnTop);
  coordinator.SetWindowPinned(false);
  EXPECT_FALSE(coordinator.IsMainWindowPinned());
  EXPECT_FALSE(Panel().alwaysOnTop);
}

// --- Web-view re-suspension ---

TEST_F(CoordinatorTest, HiddenWebViewIsSuspendedAgain5sAfterTheHide) {
  OpenPanel();
  ShowPanel();
  coordinator.HideMainWindow();
  // The web view is woken after the hide, which the hide had throttled.
  sim.WakeWebView(panel);

  // The re-suspension fires exactly 5000 ms after the hide.
  Advance(4999ms);
  EXPECT_FALSE(Panel().webViewThrottled);
  Advance(1ms);
  EXPECT_TRUE(Panel().webViewThrottled);
}

TEST_F(CoordinatorTest, ShowWithin5sOfAHideCancelsTheResuspension) {
  OpenPanel();
  ShowPanel();
  coordinator.HideMainWindow();
  Advance(3s);
  // The show at 3 s cancels the timer, so the panel stays awake through the next 10 s.
  ShowPanel();
  Advance(10s);

  EXPECT_TRUE(Panel().visible);
  EXPECT_FALSE(Panel().webViewThrottled);
  coordinator.Emit(shell::events::kHistoryAdded);
  // The list events are delivered again, with nullptr as the payload.
  EXPECT_THAT(Delivered(shell::events::kHistoryAdded), ElementsAre(nullptr));
}

TEST_F(CoordinatorTest, StartupSuspendsTheHiddenWebViewFourTimes) {
  OpenPanel();
  // Schedules suspensions at 400, 1500, 4000 and 10000 ms after this call, for a panel that is
  // still hidden.
  coordinator.EnsureHiddenWebViewSuspended();
  int now = 0;
  for (const int at : {400, 1500, 4000, 10000}) {
    // Each wake before a deadline must be undone exactly at that deadline, which shows that every
    // one of the four timers fires.
    sim.WakeWebView(panel);
    Advance(std::chrono::milliseconds(at - 1 - now));
    EXPECT_FALSE(Panel().webViewThrottled) << "before " << at << " ms";
    Advance(1ms);
    EXPECT_TRUE(Panel().webViewThrottled) << "at " << at << " ms";
    now = at;
  }
  // After the fourth deadline no more suspensions are scheduled: a wake stays for 60 s.
  sim.WakeWebView(panel);
  Advance(60s);
  EXPECT_FALSE(Panel().webViewThrottled);
}

TEST_F(CoordinatorTest, StartupSuspensionLeavesAShownPanelAlone) {
  OpenPanel();
  coordinator.EnsureHiddenWebViewSuspended();
  Advance(100ms);
  // The show at 100 ms stops the remaining startup suspensions from throttling the visible panel.
  ShowPanel();
  Advance(20s);

  EXPECT_TRUE(Panel().visible);
  EXPECT_FALSE(Panel().webViewThrottled);
  coordinator.Emit(shell::events::kHistoryAdded);
  EXPECT_THAT(Delivered(shell::events::kHistoryAdded), ElementsAre(nullptr));
}

// --- Event filter ---

TEST_F(CoordinatorTest, ListEventsPassOnlyWhileThePanelIsReceiving) {
  namespace ev = shell::events;
  // A registered name that is outside the gate checks that events pass unless they are on the
  // list.
  bus.Register("test:other", shell::PayloadKind::None);
  const Json item = {{"id", 1}, {"content", "a"}, {"index", 0}};
  // gated marks the events that are sent only while the panel is receiving; the others always
  // pass.
  const struct {
    std::string_view name;
    Json payload;
    bool gated;
  } cases[] = {
      {ev::kHistoryAdded, nullptr, true},
      {ev::kClipUpdated, 7, true},
      {ev::kQueueChanged, Json::array({item}), true},
      {ev::kQueueEnqueued, item, true},
      {ev::kQueuePasted, item, true},
      {ev::kPanelDormant, nullptr, true},
      {ev::kPanelShown, true, false},
      {ev::kUpdateAvailable, Json{{"version", "9.9.9"}}, false},
      {"test:other", nullptr, false},
  };
  // An event counts as delivered only if exactly one new copy arrived with the same payload.
  const auto emitAll = [&](bool receiving) {
    for (const auto& c : cases) {
      const size_t before = Delivered(c.name).size();
      coordinator.Emit(c.name, c.payload);
      const std::vector<Json> after = Delivered(c.name);
      const bool delivered = after.size() == before + 1 && after.back() == c.payload;
      EXPECT_EQ(delivered, !c.gated || receiving) << c.name << (receiving ? " while receiving" : " while hidden");
    }
  };

  // Receiving starts with the first show, not at creation, and ends at the hide.
  OpenPanel();
  emitAll(false);
  ShowPanel();
  emitAll(true);
  coordinator.HideMainWindow();
  emitAll(false);
}

TEST_F(CoordinatorTest, HistoryAddedWhileHiddenIsDroppedAndTheNextShowTellsThePageToReload) {
  OpenPanel();
  // Emitted before any show, so it is dropped rather than queued.
  coordinator.Emit(shell::events::kHistoryAdded);
  ShowPanel();
  coordinator.Emit(shell::events::kHistoryAdded);

  std::vector<std::string> names;
  for (const auto& e : sim.PageEvents()) names.push_back(e.name);
  // Only the emit after the show reaches the page, and it follows the show's "panel:shown".
  EXPECT_THAT(names, ElementsAre("panel:shown", "history:added"));
  EXPECT_THAT(PanelShown(), ElementsAre(true));
}

}  // namespace
}  // namespace kv::coordinator::testing
