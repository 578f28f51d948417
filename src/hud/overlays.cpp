#include "hud/overlays.h"

#include <chrono>
#include <optional>
#include <utility>

#include "hud/preview.h"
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
  const Size size = measureToast(text, [this](std::string_view t) { return port_.MeasureToastText(t); });
  const std::optional<Point> cursor = desktop_.CursorPosition();
  const std::optional<Rect> work = cursor ? desktop_.WorkAreaAt(*cursor) : std::nullopt;
  const Rect bounds = Rect::At(positionBottomRight(size, cursor, work), size);

  uint64_t generation = 0;
  {
    std::lock_guard lock(toastMu_);
    // A toast that could not be shown leaves the current one and its timer alone.
    if (!port_.ShowToast(text, bounds)) return;
    generation = ++toastGeneration_;
  }
  runner_.After(std::chrono::milliseconds(kToastHideAfterMs), [this, generation](std::stop_token) {
    auto hide = [this, generation] {
      std::lock_guard hideLock(toastMu_);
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
  if (!work) return false;
  const Rect bounds = placeContentPreview(*panelRect, *work, rowTop, rowHeight);

  return port_.ShowPreview(*shown, bounds);
}

void Overlays::HideContentPreview() { port_.HidePreview(); }

}  // namespace kv::hud
