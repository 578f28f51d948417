#pragma once
// The system clipboard as the watcher needs it: a change counter, the privacy
// markers, Unicode text in and out, and change notifications.
// Win32: GetClipboardSequenceNumber, the two registered privacy formats, a
// message-only listener window. X11: GtkClipboard owner-change, the
// password-manager hint target.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kv::platform {

// Clipboard formats with which other programs (password managers) ask
// clipboard tools not to read the content. On X11 the equivalent is the
// "x-kde-passwordManagerHint" target.
inline constexpr std::string_view kExcludeFromMonitorFormat = "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr std::string_view kViewerIgnoreFormat = "ClipboardViewerIgnore";

class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;

  // Prepares clipboard access; idempotent. Its error fails the watcher's start.
  virtual Result<> Init() = 0;

  // Changes with every clipboard update, the program's own writes included.
  virtual uint32_t SequenceNumber() = 0;

  // Whether the current content carries a marker asking clipboard tools not
  // to read it (password managers set one).
  virtual bool HasPrivacyMarker() = 0;

  // The current text as UTF-8; empty when there is none or the read failed.
  virtual std::string ReadText() = 0;

  // Replaces the content by the text. Failures are silent by design: the
  // watcher's self-write mark then simply stays pending.
  virtual void WriteText(std::string_view text) = 0;

  // How often other programs have fetched the text of the program's own
  // writes so far. None where a write hands the text over at once (nothing to
  // wait for); on X11 a paste target fetches it later, and a newer write
  // before that fetch takes the paste's text away from it.
  virtual std::optional<uint64_t> OwnWriteFetches() { return std::nullopt; }

  // The watcher is done with the change numbered `sequence`; `recorded` is
  // its text when it went into the history. Where a copy lives only as long
  // as the program that made it (X11), a recorded text is taken over and
  // offered on once that program goes; a copy that was not recorded (privacy
  // marker, excluded application, secret not kept) dies with its owner.
  virtual void ChangeSettled(uint32_t /*sequence*/, std::optional<std::string_view> /*recorded*/) {}

  // Calls onChange on the calling thread for every clipboard update until
  // `stop` fires, then returns true. Returns false at once when no listener
  // can be set up; the caller then polls SequenceNumber instead.
  virtual bool RunListener(std::stop_token stop, const std::function<void()>& onChange) = 0;
};

}  // namespace kv::platform
