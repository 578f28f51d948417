#pragma once
// The two native overlays: the toast and the content preview. Both are shown
// without taking the focus; their texts, sizes and places are decided by the
// portable hud package, which also runs the toast's hide timer.

#include <optional>
#include <string_view>

#include "base/geometry.h"

namespace kv::platform {

class OverlayPort {
 public:
  virtual ~OverlayPort() = default;

  // Dots per inch of the monitor that holds most of the area (96 = 100 %);
  // the overlays' sizes, margins and fonts are scaled by it.
  virtual int MonitorDpi(Rect area) = 0;

  // Width in pixels of the text in the toast's font as drawn on a monitor of
  // that many dots per inch; nothing when it cannot be measured.
  virtual std::optional<int> MeasureToastText(std::string_view text, int dpi) = 0;

  // Shows (or re-texts and moves) the toast, drawn at the DPI of the monitor
  // the bounds lie on; false when it cannot be shown.
  virtual bool ShowToast(std::string_view text, Rect bounds) = 0;
  virtual void HideToast() = 0;

  // Shows (or re-texts and moves) the preview, like the toast.
  virtual bool ShowPreview(std::string_view text, Rect bounds) = 0;
  virtual void HidePreview() = 0;
};

}  // namespace kv::platform
