/*
 * Keeps an in-memory toast and preview, each an OverlayState guarded by one mutex, with switches
 * that make measuring or either show fail. A show marks its overlay visible, stores the text and
 * bounds and appends them to the overlay's history. Hiding only clears visibility, so the latest
 * text and bounds stay readable.
 */
#include "platform/sim/overlays.h"

#include "base/utf8.h"

namespace kv::platform::sim {

SimOverlays::SimOverlays(int pixelsPerCodePoint) : pixelsPerCodePoint_(pixelsPerCodePoint) {}

OverlayState SimOverlays::Toast() const {
  std::lock_guard lock(mu_);
  return toast_;
}

OverlayState SimOverlays::Preview() const {
  std::lock_guard lock(mu_);
  return preview_;
}

void SimOverlays::SetMonitorDpi(int dpi) {
  std::lock_guard lock(mu_);
  monitorDpi_ = dpi;
}

// Every area gets the same dpi, so the rect is ignored.
int SimOverlays::MonitorDpi(Rect) {
  std::lock_guard lock(mu_);
  return monitorDpi_;
}

void SimOverlays::FailMeasure(bool fail) {
  std::lock_guard lock(mu_);
  failMeasure_ = fail;
}

void SimOverlays::FailToast(bool fail) {
  std::lock_guard lock(mu_);
  failToast_ = fail;
}

void SimOverlays::FailPreview(bool fail) {
  std::lock_guard lock(mu_);
  failPreview_ = fail;
}

std::optional<int> SimOverlays::MeasureToastText(std::string_view text, int dpi) {
  std::lock_guard lock(mu_);
  if (failMeasure_) return std::nullopt;
  // For example, 5 code points at 7 px and 144 dpi give 5*7*144/96 = 52, because the integer
  // division drops the half pixel.
  return static_cast<int>(utf8::CodePointCount(text)) * pixelsPerCodePoint_ * dpi / 96;
}

bool SimOverlays::ShowToast(std::string_view text, Rect bounds) {
  std::lock_guard lock(mu_);
  // A failed show leaves the earlier state and history untouched.
  if (failToast_) return false;
  showLocked(toast_, text, bounds);
  return true;
}

void SimOverlays::HideToast() {
  std::lock_guard lock(mu_);
  toast_.visible = false;
}

bool SimOverlays::ShowPreview(std::string_view text, Rect bounds) {
  std::lock_guard lock(mu_);
  if (failPreview_) return false;
  showLocked(preview_, text, bounds);
  return true;
}

void SimOverlays::HidePreview() {
  std::lock_guard lock(mu_);
  preview_.visible = false;
}

void SimOverlays::showLocked(OverlayState& overlay, std::string_view text, Rect bounds) {
  overlay.visible = true;
  overlay.text = text;
  overlay.bounds = bounds;
  // The history entry copies the stored string, not the caller's view, so it outlives the caller's
  // buffer.
  overlay.shows.push_back({overlay.text, bounds});
}

}  // namespace kv::platform::sim
