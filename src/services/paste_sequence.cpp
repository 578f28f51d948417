#include "services/paste_sequence.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/utf8.h"
#include "clipwatcher/watcher.h"
#include "coordinator/coordinator.h"
#include "focus/focus_memory.h"
#include "hotkey/hook.h"
#include "paste/keystrokes.h"

namespace kv::services {
namespace {

using namespace std::chrono_literals;

// How long the trigger stays off after the keystrokes: the target reads the
// clipboard on its own time, and a quick second Control+V of the user's must
// not start a queue paste while this one is still landing.
constexpr auto kSuppressTail = 200ms;
constexpr auto kClipboardWait = 300ms;
// How long a paste waits for the target to fetch the text before the next
// write may replace it; a target that never fetches must not stall the queue.
constexpr auto kFetchWait = 1000ms;

}  // namespace

PasteSequence::PasteSequence(coordinator::Coordinator& coord, focus::FocusMemory& focus,
                             platform::KeyInputPort& keys, hotkey::KeyboardHook& hook)
    : coord_(coord), focus_(focus), keys_(keys), hook_(hook) {}

void PasteSequence::beginSuppression() {
  std::lock_guard lock(suppressMu_);
  if (suppressing_++ == 0) hook_.SuppressCmdV(true);
}

void PasteSequence::endSuppression() {
  coord_.Runner().Sleep(kSuppressTail);
  std::lock_guard lock(suppressMu_);
  if (--suppressing_ == 0) hook_.SuppressCmdV(false);
}

Result<> PasteSequence::pasteToFocus(std::string_view text) {
  // The hide gives the focus back itself; a pinned panel stays, so the
  // restore below is what moves the focus then.
  if (!coord_.IsMainWindowPinned()) coord_.HideMainWindow();
  (void)focus_.RestoreFrontmost();

  beginSuppression();
  const Result<> result = [&]() -> Result<> {
    paste::ReleaseModifiers(keys_);
    clipwatcher::Watcher& watcher = coord_.GetWatcher();
    const uint64_t ownSeenBefore = watcher.Stats().SelfWrites;
    if (auto written = watcher.WriteText(text); !written) return written;
    // Ready while the write's mark is in effect, or once the watcher has seen
    // the write and used the mark up: waiting on the mark alone would stall
    // every paste whose clipboard update the listener handled first.
    const auto ready = [&watcher, ownSeenBefore] {
      return watcher.SelfWriteVisible() || watcher.Stats().SelfWrites > ownSeenBefore;
    };
    paste::WaitUntilClipboardReady(coord_.Runner(), ready, kClipboardWait);
    const std::optional<uint64_t> fetchesBefore = watcher.OwnWriteFetches();
    if (auto pasted = paste::SimulatePaste(keys_, coord_.Runner()); !pasted) return pasted;
    if (fetchesBefore) {
      const auto fetched = [&watcher, before = *fetchesBefore] { return watcher.OwnWriteFetches() > before; };
      paste::WaitUntilClipboardReady(coord_.Runner(), fetched, kFetchWait);
    }
    return {};
  }();
  endSuppression();
  return result;
}

void PasteSequence::queueChanged() { hook_.QueueWishChanged(); }

Result<> PasteSequence::typePaste() { return paste::SimulatePaste(keys_, coord_.Runner()); }

Result<> PasteSequence::pastePlainClipboard() {
  auto text = coord_.GetWatcher().ReadText();
  if (!text) return Fail(text.error());
  if (utf8::TrimSpace(*text).empty()) return Fail(coord_.Text(i18n::Msg::ClipboardNoText));
  // Written back untrimmed: only the formats change, to plain text.
  return pasteToFocus(*text);
}

}  // namespace kv::services
