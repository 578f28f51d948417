#pragma once
// In-memory overlays: they remember what they show, where, and every show.
// Text is measured by a fixed rule (a number of pixels per code point at
// 96 dpi, scaled by the dpi asked for), so tests can predict the toast's size.
// Every monitor has the same dpi, 96 unless set. Thread-safe.

#include <mutex>
#include <string>
#include <vector>

#include "platform/overlay_port.h"

namespace kv::platform::sim {

struct OverlayShow {
  std::string text;
  Rect bounds;

  bool operator==(const OverlayShow&) const = default;
};

struct OverlayState {
  bool visible = false;
  std::string text;  // of the latest show; kept while hidden
  Rect bounds;
  std::vector<OverlayShow> shows;  // every successful show, oldest first
};

class SimOverlays final : public OverlayPort {
 public:
  explicit SimOverlays(int pixelsPerCodePoint = 7);

  OverlayState Toast() const;
  OverlayState Preview() const;

  void SetMonitorDpi(int dpi);

  // --- Faults ---

  void FailMeasure(bool fail);
  void FailToast(bool fail);
  void FailPreview(bool fail);

  // --- OverlayPort ---

  int MonitorDpi(Rect area) override;
  std::optional<int> MeasureToastText(std::string_view text, int dpi) override;
  bool ShowToast(std::string_view text, Rect bounds) override;
  void HideToast() override;
  bool ShowPreview(std::string_view text, Rect bounds) override;
  void HidePreview() override;

 private:
  static void showLocked(OverlayState& overlay, std::string_view text, Rect bounds);

  const int pixelsPerCodePoint_;
  mutable std::mutex mu_;
  int monitorDpi_ = 96;
  bool failMeasure_ = false;
  bool failToast_ = false;
  bool failPreview_ = false;
  OverlayState toast_;
  OverlayState preview_;
};

}  // namespace kv::platform::sim
