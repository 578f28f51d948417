/*
 * Shows the toast and the content preview through the overlay port. Each is laid out in the DIPs
 * of one monitor, then converted to that monitor's screen pixels for the port. The toast uses the
 * monitor under the cursor and is hidden by a delayed runner task. The preview uses the panel's
 * monitor and stays until HideContentPreview.
 */
#include "hud/overlays.h"

#include <chrono>
#include <optional>
#include <utility>

#include "hud/preview.h"
#include "hud/scaling.h"
#include "hud/style.h"
#include "hud/text.h"
#include "hud/toast.h"

namespace kv::hud {

Overlays::Overlays(platform::OverlayPort& port, platform::DesktopPort& desktop, TaskRunner& runner,
                   RunOnUi runOnUi)
    : port_(port), desktop_(desktop), runner_(runner), runOnUi_(std::move(runOnUi)) {}

void Overlays::ShowEnqueue(int index, std::string_view text, std::string_view language) {
  showToast(enqueueToastText(index, text, language));
}

void Overlays::ShowMessage(std::string_view text) { showToast(messageToastText(text)); }

void Overlays::showToast(const std::string& text) {
  if (!isDrawableText(text)) return;
  const std::optional<Point> cursor = desktop_.CursorPosition();
  // The work area is looked up only when the cursor is known. Without it the scale is 96 dpi over
  // an empty rectangle, which leaves positions unchanged.
  const std::optional<Rect> work = cursor ? desktop_.WorkAreaAt(*cursor) : std::nullopt;
  // Without a work area the fall-back places are plain screen pixels.
  const MonitorScale scale = work ? MonitorScale(*work, port_.MonitorDpi(*work)) : MonitorScale({}, kStandardDpi);
  // The port measures in the monitor's pixels, and LengthToDips rounds the width up. A failed
  // measurement gives nullopt, which measureToast turns into the minimum width.
  const Size size = measureToast(text, [&](std::string_view t) -> std::optional<int> {
    const std::optional<int> pixels = port_.MeasureToastText(t, scale.Dpi());
    if (!pixels) return std::nullopt;
    return scale.LengthToDips(*pixels);
  });
  const std::optional<Point> cursorDips = cursor ? std::optional(scale.ToDips(*cursor)) : std::nullopt;
  const std::optional<Rect> workDips = work ? std::optional(scale.WorkInDips()) : std::nullopt;
  const Rect bounds = scale.ToScreen(Rect::At(positionBottomRight(size, cursorDips, workDips), size));

  uint64_t generation = 0;
  {
    std::lock_guard lock(toastMu_);
    // A toast that could not be shown leaves the current one and its timer alone.
    if (!port_.ShowToast(text, bounds)) return;
    generation = ++toastGeneration_;
  }
  // The task captures this, so the Overlays object has to outlive the runner's pending tasks; the
  // stop token is not consulted.
  runner_.After(std::chrono::milliseconds(kToastHideAfterMs), [this, generation](std::stop_token) {
    auto hide = [this, generation] {
      std::lock_guard hideLock(toastMu_);
      // A hide from an earlier show sees a larger generation and leaves the newer toast on screen.
      if (toastGeneration_ == generation) port_.HideToast();
    };
    if (runOnUi_) {
      runOnUi_(hide);
    } else {
      hide();
    }
  });
}

bool Overlays::ShowContentPreview(std::string_view text, std::string_view language, platform::WindowId panel,
                                  double rowTop, double rowHeight) {
  if (panel == 0) return false;
  const std::optional<std::string> shown = contentPreviewText(text, language);
  if (!shown) return false;
  const std::optional<Rect> panelRect = desktop_.WindowRect(panel);
  if (!panelRect) return false;
  const std::optional<Rect> work = desktop_.WorkAreaOfWindow(panel);
  // Unlike the toast, a missing work area here ends the call instead of falling back to unscaled
  // pixels.
  if (!work) return false;
  const MonitorScale scale(*work, port_.MonitorDpi(*work));
  const Rect bounds =
      scale.ToScreen(placeContentPreview(scale.ToDips(*panelRect), scale.WorkInDips(), rowTop, rowHeight));

  return port_.ShowPreview(*shown, bounds);
}

void Overlays::HideContentPreview() { port_.HidePreview(); }

}  // namespace kv::hud
