#pragma once
// The paste queue as the user meets it: while queue mode is on every copied
// text is queued, the clipboard always holds the entry that pastes next, and
// each Control+V (taken by the keyboard hook) pastes the head and removes it;
// queue mode switches itself off once the queue has been pasted empty. The
// service persists the queue settings, announces every change to the pages
// and remembers the last pasted entry for the paste-previous shortcut.
//
// Whatever it sends out (events, toasts, ListQueue) is masked when it holds a
// secret and `redact_secrets` is on; the clipboard and the pastes always get
// the real text.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "queue/queue.h"
#include "services/records.h"

namespace kv::coordinator {
class Coordinator;
}

namespace kv::services {

class PasteSequence;

class QueueService {
 public:
  QueueService(coordinator::Coordinator& coord, PasteSequence& paste);
  QueueService(const QueueService&) = delete;
  QueueService& operator=(const QueueService&) = delete;

  // Switching on starts from an empty queue and forgets the last pasted
  // entry; switching off drops every entry.
  void Enable(bool on);
  bool IsEnabled() const;
  // Exactly "lifo" selects lifo, anything else fifo.
  void SetMode(std::string_view mode);
  std::string GetMode() const;
  // The watcher's skip-duplicates switch.
  void SetDedup(bool on);
  bool IsDedup() const;
  // A pinned panel stays on screen while the queue pastes.
  void SetPinWindow(bool on);
  bool IsPinWindow() const;

  int NextIndex() const;
  std::vector<QueueItemDTO> ListQueue() const;

  // Pastes the head into the focused application and removes it; the entry
  // stays at the head when the paste fails. Queue pastes run one at a time,
  // so every entry taken is the one pasted.
  Result<> PasteQueueHead();
  // The user's Control+V taken by the keyboard hook: pastes the head, or,
  // when earlier pastes have taken the last entry meanwhile, lets the key's
  // ordinary paste happen after all.
  Result<> PasteQueueHeadForKey();
  Result<> PasteNext() { return PasteQueueHead(); }
  // Pastes the last pasted entry again; the queue is not touched.
  Result<> PastePrevious();
  // Puts the last pasted entry back at the head.
  Result<> RestoreLastPasted();

  Result<> RemoveFromQueue(int position);
  void ClearQueue();
  Result<> ReorderQueue(int from, int to);
  Result<> UndoLast();
  // Queues every non-blank line of the clipboard; the number queued.
  Result<int> ImportFromClipboard();
  // Puts all queued texts, joined by line feeds, on the clipboard.
  Result<> MergeAndCopy();
  // Queues a history entry, switching queue mode on first when it is off.
  Result<> AddFromHistory(int64_t clipID);
  // Queues a text the same way.
  Result<> AddText(std::string_view text);

  // For the capture handler: announce the entry just queued (toast and
  // events), or put the head back on the clipboard after a refused copy.
  void emitItemEnqueued();
  void syncQueueClipboard();
  void emitQueueChanged();

 private:
  // typeWhenEmpty: a key press of the user's finds the queue empty.
  Result<> pasteHead(bool typeWhenEmpty);
  // Holds pasteMu_; none when the runner shuts down meanwhile.
  std::optional<std::unique_lock<std::mutex>> awaitPasteTurn();
  // With pasteMu_ held.
  Result<> pasteDequeuedLocked(const queue::Item& item);
  bool redactionOn() const;
  QueueItemDTO queueItemDTO(const queue::Item& item) const;
  void storeBool(const char* key, bool value);

  coordinator::Coordinator& coord_;
  PasteSequence& paste_;

  std::mutex pasteMu_;         // held by a queue paste from its dequeue to its end
  mutable std::mutex lastMu_;  // never held while pasting or calling the queue
  std::optional<queue::Item> lastPasted_;
};

}  // namespace kv::services
