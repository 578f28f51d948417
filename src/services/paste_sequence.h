#pragma once
// The paste sequence every paste of the program goes through: the panel's
// paste, the plain-text shortcut and the queue's pastes. It puts the text on
// the clipboard as the program's own write (so the watcher does not record it
// again), gives the focus back to the window the user was working in and
// types Control+V there, with the queue's Control+V trigger switched off
// meanwhile so that this and the user's Control+V are ordinary pastes.
//
// Where the clipboard hands the text over only when the target asks for it
// (X11), the sequence also waits, bounded, until the target has fetched it:
// the queue writes its next entry right after, and that must not take the
// pasted text away from the target.
//
// Blocks the calling task for the whole sequence (at least 225 ms); never
// call it on the UI thread, which the hide has to wait for.

#include <mutex>
#include <string_view>

#include "base/error.h"

namespace kv::coordinator {
class Coordinator;
}
namespace kv::focus {
class FocusMemory;
}
namespace kv::hotkey {
class KeyboardHook;
}
namespace kv::platform {
class KeyInputPort;
}

namespace kv::services {

class PasteSequence {
 public:
  PasteSequence(coordinator::Coordinator& coord, focus::FocusMemory& focus, platform::KeyInputPort& keys,
                hotkey::KeyboardHook& hook);
  PasteSequence(const PasteSequence&) = delete;
  PasteSequence& operator=(const PasteSequence&) = delete;

  // Hides an unpinned panel, restores the focus, writes the text and presses
  // Control+V. A failed write is returned and no key is pressed.
  Result<> pasteToFocus(std::string_view text);

  // Types Control+V into the focused application as it is: a key press of
  // the user's that could not become a queue paste after all.
  Result<> typePaste();

  // The queue gained or lost entries: the Control+V trigger is re-armed.
  void queueChanged();

  // Pastes the clipboard's current text again, as plain text only.
  // "剪贴板没有文本" (in the interface language) when it holds nothing but white space.
  Result<> pastePlainClipboard();

 private:
  // The Control+V trigger stays off while any sequence is inside its window:
  // overlapping pastes (a shortcut pressed during a paste) must not let the
  // earlier one switch it back on under the later one's keystrokes.
  void beginSuppression();
  void endSuppression();

  coordinator::Coordinator& coord_;
  focus::FocusMemory& focus_;
  platform::KeyInputPort& keys_;
  hotkey::KeyboardHook& hook_;

  std::mutex suppressMu_;  // keeps the count and the switch in step
  int suppressing_ = 0;
};

}  // namespace kv::services
