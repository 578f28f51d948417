#pragma once
// The Win32 clipboard: a message-only listener window of class
// "KelvarineClipboardListener" registered with AddClipboardFormatListener,
// GetClipboardSequenceNumber, the registered privacy formats, and
// CF_UNICODETEXT read and written with a few retries of OpenClipboard (another
// program may hold the clipboard for a moment). Read and write failures go to
// the diagnostic output only, as the port asks.

#include "platform/clipboard_port.h"

namespace kv::platform::windows {

inline constexpr wchar_t kClipboardListenerClass[] = L"KelvarineClipboardListener";

// Markers password tools and browsers set besides the port's two: one more
// whose presence counts, and two that count when they hold the DWORD 0.
inline constexpr wchar_t kViewerIgnoreSpacedFormat[] = L"Clipboard Viewer Ignore";
inline constexpr wchar_t kCanIncludeInHistoryFormat[] = L"CanIncludeInClipboardHistory";
inline constexpr wchar_t kCanUploadToCloudFormat[] = L"CanUploadToCloudClipboard";

class WinClipboard final : public ClipboardPort {
 public:
  Result<> Init() override;
  uint32_t SequenceNumber() override;
  bool HasPrivacyMarker() override;
  std::string ReadText() override;
  void WriteText(std::string_view text) override;
  bool RunListener(std::stop_token stop, const std::function<void()>& onChange) override;
};

}  // namespace kv::platform::windows
