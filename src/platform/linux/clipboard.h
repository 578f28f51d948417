#pragma once
// The CLIPBOARD selection through GtkClipboard. Every owner change (the
// program's own writes included) bumps the sequence number and wakes the
// listener. Reads ask the owner asynchronously on the GTK thread and wait for
// the answer on the caller's thread, with a bound: a read from the GTK thread
// itself would wait for its own loop and answers empty instead. What the
// program writes stays owned by it until another client takes the selection;
// it is handed out on request, and every hand-out to another client counts as
// a fetch of the own write.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/clipboard_port.h"

namespace kv::platform::x11 {

// The target with which password managers mark a secret, and its value.
inline constexpr std::string_view kPasswordManagerHintTarget = "x-kde-passwordManagerHint";
inline constexpr std::string_view kPasswordManagerHintSecret = "secret";

class X11Clipboard final : public ClipboardPort {
 public:
  X11Clipboard() = default;
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // Needs a running GTK thread (see gtk_loop.h).
  Result<> Init() override;
  uint32_t SequenceNumber() override;
  bool HasPrivacyMarker() override;
  std::string ReadText() override;
  void WriteText(std::string_view text) override;
  std::optional<uint64_t> OwnWriteFetches() override;
  bool RunListener(std::stop_token stop, const std::function<void()>& onChange) override;

 private:
  static void onOwnerChange(void* clipboard, void* event, void* self);
  // GtkClipboard's get and clear callbacks of the own write, on the GTK thread.
  static void provideOwnText(void* clipboard, void* selectionData, unsigned info, void* self);
  static void onOwnTextCleared(void* clipboard, void* self);
  bool offersTarget(std::string_view target);
  // The raw bytes the owner offers under the target; nothing when refused.
  std::optional<std::string> requestContents(std::string_view target);

  std::mutex initMu_;  // serialises Init; never held while mu_ is wanted on the GTK thread
  unsigned long handler_ = 0;
  std::atomic<void*> clipboard_{nullptr};  // GtkClipboard*, set once by Init
  std::mutex mu_;
  std::condition_variable_any changed_;
  std::atomic<uint32_t> sequence_{1};
  // The own write while the program owns the selection; GTK thread only.
  std::optional<std::string> ownText_;
  std::atomic<uint64_t> ownFetches_{0};
};

}  // namespace kv::platform::x11
