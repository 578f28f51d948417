#pragma once
// The GDI overlays: the toast (window class "KelvarineEnqueueHUD") and the
// content preview ("KelvarineContentPreview"). Top-most tool windows that are
// never activated; one window each, made on first use on the calling thread
// and reused. The portable hud package decides texts, sizes and places and
// runs the toast's hide timer.

#include <memory>
#include <mutex>
#include <string>

#include "platform/overlay_port.h"

struct HWND__;

namespace kv::platform::windows {

inline constexpr wchar_t kToastClass[] = L"KelvarineEnqueueHUD";
inline constexpr wchar_t kPreviewClass[] = L"KelvarineContentPreview";

class WinOverlays final : public OverlayPort {
 public:
  struct Overlay;  // one per window class

  WinOverlays();
  WinOverlays(const WinOverlays&) = delete;
  WinOverlays& operator=(const WinOverlays&) = delete;
  ~WinOverlays() override;

  std::optional<int> MeasureToastText(std::string_view text) override;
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
