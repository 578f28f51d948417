#pragma once
// The toast and the preview as GTK popup windows: override-redirect (the
// window manager neither decorates nor focuses them), an empty input shape
// (clicks fall through to the window below) and text drawn with Pango on
// cairo, whose font fallback covers CJK. Their look comes from the shared
// overlay style, scaled to the desktop's DPI. All GTK work runs on the GTK
// thread.

#include <optional>
#include <string>
#include <string_view>

#include "hud/style.h"
#include "platform/linux/display_scale.h"
#include "platform/overlay_port.h"

namespace kv::platform::x11 {

class X11Overlays final : public OverlayPort {
 public:
  X11Overlays() = default;
  ~X11Overlays() override;
  X11Overlays(const X11Overlays&) = delete;
  X11Overlays& operator=(const X11Overlays&) = delete;

  // One scale for every monitor: X11 has no per-monitor DPI to follow.
  int MonitorDpi(Rect area) override;
  std::optional<int> MeasureToastText(std::string_view text, int dpi) override;
  bool ShowToast(std::string_view text, Rect bounds) override;
  void HideToast() override;
  bool ShowPreview(std::string_view text, Rect bounds) override;
  void HidePreview() override;

  // The overlay windows' X ids (0 while never shown), for tests.
  unsigned long ToastWindowId() const;
  unsigned long PreviewWindowId() const;

  // One overlay window and what it shows; used on the GTK thread only.
  struct Overlay {
    const hud::OverlayStyle& style;
    void* window = nullptr;  // GtkWidget*
    std::string text;
    DisplayScale scale;  // of the latest show
  };

 private:
  bool show(Overlay& overlay, std::string_view text, Rect bounds);
  void hide(Overlay& overlay);

  Overlay toast_{hud::kToastStyle, nullptr, {}, {}};
  Overlay preview_{hud::kPreviewStyle, nullptr, {}, {}};
};

}  // namespace kv::platform::x11
