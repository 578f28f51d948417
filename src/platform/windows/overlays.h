#pragma once
// The GDI overlays: the toast (window class "KelvarineEnqueueHUD") and the
// content preview ("KelvarineContentPreview"). Top-most tool windows that are
// never activated; one window each, made on first use on the calling thread
// and reused. The portable hud package decides texts, sizes and places and
// runs the toast's hide timer; this port draws each overlay with the font,
// insets and frame of the DPI of the monitor it appears on.

#include <memory>
#include <mutex>
#include <string>

#include "platform/overlay_port.h"

struct HWND__;

namespace kv::platform::windows {

inline constexpr wchar_t kToastClass[] = L"KelvarineEnqueueHUD";
inline constexpr wchar_t kPreviewClass[] = L"KelvarineContentPreview";

// The parts of an overlay's look that are sized in pixels.
struct OverlayMetrics {
  int fontHeight;  // character height
  int insetX;      // text rectangle from the client area's left and right
  int insetY;      // ... and from its top and bottom
  int border;      // frame width; 0 = no frame

  bool operator==(const OverlayMetrics&) const = default;
};

inline constexpr OverlayMetrics kToastMetrics{12, 14, 0, 0};
inline constexpr OverlayMetrics kPreviewMetrics{13, 12, 10, 1};

// The metrics at 96 dpi scaled to a monitor of `dpi` dots per inch, rounded
// to whole pixels; a frame stays at least one pixel wide.
OverlayMetrics ScaleMetrics(const OverlayMetrics& at96, int dpi);

class WinOverlays final : public OverlayPort {
 public:
  struct Overlay;  // one per window class

  WinOverlays();
  WinOverlays(const WinOverlays&) = delete;
  WinOverlays& operator=(const WinOverlays&) = delete;
  ~WinOverlays() override;

  // GetDpiForMonitor; the system's DPI when the monitor cannot say.
  int MonitorDpi(Rect area) override;
  std::optional<int> MeasureToastText(std::string_view text, int dpi) override;
  bool ShowToast(std::string_view text, Rect bounds) override;
  void HideToast() override;
  bool ShowPreview(std::string_view text, Rect bounds) override;
  void HidePreview() override;

  // The windows, for tests; null before the first show.
  HWND__* ToastWindow() const;
  HWND__* PreviewWindow() const;

 private:
  std::unique_ptr<Overlay> toast_;
  std::unique_ptr<Overlay> preview_;
};

}  // namespace kv::platform::windows
