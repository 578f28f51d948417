/*
 * Drives the paste queue for the page: the switches and settings, pastes of the queue's head, and
 * edits to the list. Most changes end in emitQueueChanged, which sends the masked list to the
 * page, re-arms the Control+V trigger through the paste sequence and, while the queue is on, puts
 * the new head on the clipboard. Queue pastes run one at a time under pasteMu_. Each takes the
 * head off before pasting and puts it back if the paste fails. The last pasted item is kept under
 * lastMu_ for paste-previous and restore.
 */
#include "services/queue_service.h"

#include <chrono>
#include <utility>

#include "applog/applog.h"
#include "base/utf8.h"
#include "clipwatcher/watcher.h"
#include "coordinator/coordinator.h"
#include "secrets/redact.h"
#include "services/paste_sequence.h"
#include "shell/app_events.h"
#include "shell/service_codecs.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::services {
namespace {

// How often a queue paste waiting for the one before it looks again.
constexpr auto kPasteTurnPoll = std::chrono::milliseconds(5);

}  // namespace

QueueService::QueueService(coordinator::Coordinator& coord, PasteSequence& paste) : coord_(coord), paste_(paste) {}

// --- What goes out ---

bool QueueService::redactionOn() const {
  store::Store* store = coord_.GetStore();
  // Without a store masking counts as on, and the setting also defaults to on.
  return store == nullptr || store->GetBoolSetting(store::keys::kRedactSecrets, true).value;
}

QueueItemDTO QueueService::queueItemDTO(const queue::Item& item) const {
  // Masks a single item through the store's own setting lookup. ListQueue instead reads the
  // setting once for the whole list.
  return {.ID = item.ID,
          .Content = secrets::redactQueueText(coord_.GetStore(), item.Content),
          .Index = item.Index};
}

std::vector<QueueItemDTO> QueueService::ListQueue() const {
  const bool redact = redactionOn();
  std::vector<QueueItemDTO> out;
  for (const queue::Item& item : coord_.GetQueue().List()) {
    out.push_back({.ID = item.ID, .Content = secrets::redactSecretText(item.Content, redact), .Index = item.Index});
  }
  return out;
}

void QueueService::emitQueueChanged() {
  // The order is fixed: the page hears first, then the trigger is re-armed, then the clipboard
  // follows the new head.
  coord_.Emit(shell::events::kQueueChanged, shell::Json(ListQueue()));
  paste_.queueChanged();
  syncQueueClipboard();
}

void QueueService::syncQueueClipboard() {
  queue::Queue& queue = coord_.GetQueue();
  // A disabled or empty queue leaves the clipboard as it is.
  if (!queue.IsEnabled()) return;
  const std::optional<queue::Item> head = queue.Peek();
  if (!head) return;
  if (auto written = coord_.GetWatcher().WriteText(head->Content); !written) {
    // Only logged: the queue has already changed, and the caller has no result to report the
    // failure in.
    applog::Log("queue: sync clipboard failed: {}", written.error().message);
    return;
  }
  applog::Log("queue: clipboard synced to item id={} ({} in queue)", head->ID, queue.Len());
}

void QueueService::emitItemEnqueued() {
  // Only the last item reaches the HUD and the event, even when ImportFromClipboard pushed several
  // lines.
  if (const std::optional<queue::Item> last = coord_.GetQueue().Last()) {
    const QueueItemDTO shown = queueItemDTO(*last);
    coord_.ShowEnqueueHUD(shown.Index, shown.Content);
    coord_.Emit(shell::events::kQueueEnqueued, shell::Json(shown));
  }
  emitQueueChanged();
}

void QueueService::storeBool(const char* key, bool value) {
  // A lost setting only means the next start begins with the old value.
  if (store::Store* store = coord_.GetStore()) (void)store->SetBoolSetting(key, value);
}

// --- Switches ---

void QueueService::Enable(bool on) {
  queue::Queue& queue = coord_.GetQueue();
  queue.Enable(on);
  // Turning the queue on forgets the last pasted item, so PastePrevious and RestoreLastPasted fail
  // until a new queue paste. Turning it off empties the queue.
  if (on) {
    std::lock_guard lock(lastMu_);
    lastPasted_.reset();
  } else {
    queue.Clear();
  }
  storeBool(store::keys::kQueueEnabled, on);
  emitQueueChanged();
}

bool QueueService::IsEnabled() const { return coord_.GetQueue().IsEnabled(); }

void QueueService::SetMode(std::string_view mode) {
  // Any mode other than the LIFO one becomes FIFO, and that normalized value is what gets stored.
  const std::string_view chosen = mode == queue::kModeLifo ? queue::kModeLifo : queue::kModeFifo;
  coord_.GetQueue().SetMode(chosen);
  if (store::Store* store = coord_.GetStore()) (void)store->SetStringSetting(store::keys::kQueueMode, chosen);
  emitQueueChanged();
}

std::string QueueService::GetMode() const {
  return std::string(coord_.GetQueue().Mode() == queue::kModeLifo ? queue::kModeLifo : queue::kModeFifo);
}

void QueueService::SetDedup(bool on) {
  // Duplicate skipping is a setting of the watcher, not of the queue. It is stored, and the list
  // is sent again.
  coord_.GetWatcher().SetSkipDuplicates(on);
  storeBool(store::keys::kQueueDedup, on);
  emitQueueChanged();
}

bool QueueService::IsDedup() const { return coord_.GetWatcher().SkipDuplicates(); }

void QueueService::SetPinWindow(bool on) { coord_.SetWindowPinned(on); }

bool QueueService::IsPinWindow() const { return coord_.IsMainWindowPinned(); }

int QueueService::NextIndex() const { return coord_.GetQueue().NextIndex(); }

// --- Pastes ---

// Two pastes at once would race on the clipboard: the target would get the
// first entry twice and the second would be lost. The second waits instead,
// sleeping on the runner like every other wait of a paste.
std::optional<std::unique_lock<std::mutex>> QueueService::awaitPasteTurn() {
  // Try-locks and sleeps instead of blocking on the mutex, so the wait can end when the runner's
  // Sleep fails.
  std::unique_lock turn(pasteMu_, std::try_to_lock);
  while (!turn.owns_lock()) {
    if (!coord_.Runner().Sleep(kPasteTurnPoll)) return std::nullopt;  // shutting down
    (void)turn.try_lock();
  }
  // The lock moves out to the caller and stays held for the whole paste, until pasteHead returns.
  return turn;
}

Result<> QueueService::PasteQueueHead() { return pasteHead(/*typeWhenEmpty=*/false); }

Result<> QueueService::PasteQueueHeadForKey() { return pasteHead(/*typeWhenEmpty=*/true); }

Result<> QueueService::pasteHead(bool typeWhenEmpty) {
  const auto turn = awaitPasteTurn();
  if (!turn) return Fail("queue paste cancelled");
  const std::optional<queue::Item> item = coord_.GetQueue().Dequeue();
  // From the key trigger, an empty queue passes the keystroke on as an ordinary Control+V. From
  // the page it is an error.
  if (!item) return typeWhenEmpty ? paste_.typePaste() : Fail("queue is empty");
  // Dequeuing under the paste turn means two pastes never take the same head.
  return pasteDequeuedLocked(*item);
}

Result<> QueueService::pasteDequeuedLocked(const queue::Item& item) {
  queue::Queue& queue = coord_.GetQueue();
  if (auto pasted = paste_.pasteToFocus(item.Content); !pasted) {
    // A failed paste puts the item back at the head, so it is not lost.
    queue.RestoreHead(item);
    return pasted;
  }
  {
    std::lock_guard lock(lastMu_);
    lastPasted_ = item;
  }
  // Counted after the dequeue, so 0 means this paste took the last item.
  const int remaining = queue.Len();
  applog::Log("queue: removed pasted item id={}, remaining {}", item.ID, remaining);
  // Drained: queue mode ends by itself, before the paste is announced, since
  // the page asks then whether it is still on to say that the queue is done.
  // The pasted entry stays remembered for paste-previous.
  if (remaining == 0) {
    queue.Enable(false);
    storeBool(store::keys::kQueueEnabled, false);
  }
  coord_.Emit(shell::events::kQueuePasted, shell::Json(queueItemDTO(item)));
  // The drained toast follows the pasted event, after queue mode is already off.
  if (remaining == 0) coord_.ShowMessageHUD(coord_.Text(i18n::Msg::QueueDrainedToast));
  emitQueueChanged();
  return {};
}

Result<> QueueService::PastePrevious() {
  std::optional<queue::Item> last;
  {
    std::lock_guard lock(lastMu_);
    // Copied out under the lock, so the long paste runs without holding lastMu_.
    last = lastPasted_;
  }
  // A remembered item with empty content counts as nothing to paste.
  if (!last || last->Content.empty()) return Fail(coord_.Text(i18n::Msg::NoPreviousPaste));
  return paste_.pasteToFocus(last->Content);
}

Result<> QueueService::RestoreLastPasted() {
  std::optional<queue::Item> last;
  {
    std::lock_guard lock(lastMu_);
    last = lastPasted_;
  }
  if (!last || last->Content.empty()) return Fail(coord_.Text(i18n::Msg::NoRestorablePaste));
  queue::Queue& queue = coord_.GetQueue();
  // Restoring needs queue mode on.
  if (!queue.IsEnabled()) return Fail("queue is disabled");
  queue.RestoreHead(*last);
  emitQueueChanged();
  return {};
}

// --- Editing ---

Result<> QueueService::RemoveFromQueue(int position) {
  // Checking the position is left to the queue. A rejected one is reported and no event is sent.
  if (!coord_.GetQueue().Remove(position)) return Fail("invalid queue index");
  emitQueueChanged();
  return {};
}

void QueueService::ClearQueue() {
  coord_.GetQueue().Clear();
  emitQueueChanged();
}

Result<> QueueService::ReorderQueue(int from, int to) {
  // A rejected pair of indices changes nothing and sends no event.
  if (!coord_.GetQueue().Reorder(from, to)) return Fail("invalid reorder indices");
  emitQueueChanged();
  return {};
}

Result<> QueueService::UndoLast() {
  queue::Queue& queue = coord_.GetQueue();
  if (!queue.IsEnabled()) return Fail("queue is disabled");
  if (!queue.UndoLast()) return Fail("queue is empty");
  emitQueueChanged();
  return {};
}

Result<int> QueueService::ImportFromClipboard() {
  queue::Queue& queue = coord_.GetQueue();
  if (!queue.IsEnabled()) return Fail("queue is disabled");
  auto text = coord_.GetWatcher().ReadText();
  if (!text) return Fail(text.error());

  int accepted = 0;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    // Example: "a\r\n  \nb" yields "a" and "b". The blank middle line is skipped, and the last
    // line without a newline empties rest.
    const std::string_view line = utf8::TrimSpace(rest.substr(0, end));  // also drops a "\r"
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // Push may refuse a line, and only accepted lines are counted.
    if (!line.empty() && queue.Push(line)) ++accepted;
  }
  // Accepting nothing is an error and sends no events.
  if (accepted == 0) return Fail(coord_.Text(i18n::Msg::ClipboardNothingToImport));
  emitItemEnqueued();
  return accepted;
}

Result<> QueueService::MergeAndCopy() {
  const std::vector<queue::Item> items = coord_.GetQueue().List();
  if (items.empty()) return Fail(coord_.Text(i18n::Msg::QueueEmpty));
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) {
    // Joins the items in list order with single newlines, and leaves the queue itself unchanged.
    if (i > 0) joined += '\n';
    joined += items[i].Content;
  }
  return coord_.GetWatcher().WriteText(joined);
}

Result<> QueueService::AddFromHistory(int64_t clipID) {
  // Switches queue mode on first, which also sends the list. That happens even when the lookup
  // below then fails.
  if (!coord_.GetQueue().IsEnabled()) Enable(true);
  store::Store* store = coord_.GetStore();
  if (store == nullptr) return Fail("store not ready");
  auto clip = store->GetByID(clipID);
  if (!clip) return Fail(clip.error());
  return AddText(clip->Content);
}

Result<> QueueService::AddText(std::string_view text) {
  if (!coord_.GetQueue().IsEnabled()) Enable(true);
  // Enabling here re-sends the list before the push, and emitItemEnqueued sends it again after.
  if (!coord_.GetQueue().Push(text)) return Fail("failed to add to queue");
  emitItemEnqueued();
  return {};
}

}  // namespace kv::services
