// The overlay forwarders.

#include <string>

#include "coordinator_fixture.h"

namespace kv::coordinator::testing {
namespace {

// The queue position is passed zero-based, so index 2 shows as #3 in the toast; each later toast
// replaces the text of the earlier one.
TEST_F(CoordinatorTest, ToastsAreShownThroughTheOverlays) {
  coordinator.ShowEnqueueHUD(2, "hello");
  EXPECT_EQ(overlayPort.Toast().text, "✓  已入队 #3 · hello");
  coordinator.ShowMessageHUD("队列已清空");
  EXPECT_EQ(overlayPort.Toast().text, "队列已清空");
  EXPECT_TRUE(overlayPort.Toast().visible);
}

TEST_F(CoordinatorTest, HoverPreviewNeedsThePanelAndAText) {
  // Refused before CreatePanel, because there is no panel window yet to place the preview by.
  EXPECT_FALSE(coordinator.ShowHoverPreview("text", 10, 30)) << "no panel window";

  OpenPanel();
  EXPECT_FALSE(coordinator.ShowHoverPreview("", 10, 30)) << "empty text";
  EXPECT_TRUE(coordinator.ShowHoverPreview("text", 10, 30));
  EXPECT_TRUE(overlayPort.Preview().visible);
  coordinator.HideHoverPreview();
  EXPECT_FALSE(overlayPort.Preview().visible);

  // A closed window has no native handle any more.
  sim.RunOnUIThreadAndWait([&] {
    // Clearing the closing hook stops Close from only hiding the panel, so the window really
    // closes and loses its native handle.
    coordinator.GetWindow()->SetClosingHook({});
    coordinator.GetWindow()->Close();
  });
  EXPECT_FALSE(coordinator.ShowHoverPreview("text", 10, 30)) << "no native handle";
  // Only the one accepted call reached the overlay port; the three refused calls never showed
  // anything.
  EXPECT_EQ(overlayPort.Preview().shows.size(), 1u);
}

}  // namespace
}  // namespace kv::coordinator::testing
