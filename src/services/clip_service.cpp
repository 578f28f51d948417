/*
 * Implements the listing, copy and paste, entry and preview operations of the clip service, most
 * of them getting the store through requireStore and failing without it. Lists come back masked by
 * the secrets redaction, with their contents cut to list snippets. Copies and pastes load the
 * stored clip by id, hand its unmasked content to the clipboard watcher or the paste sequence, and
 * then record the reuse through afterReuse. Changes the page must redraw are announced through the
 * coordinator's events.
 */
#include "services/clip_service.h"

#include <algorithm>

#include "base/utf8.h"
#include "clipwatcher/watcher.h"
#include "coordinator/coordinator.h"
#include "secrets/redact.h"
#include "services/capture.h"
#include "services/paste_sequence.h"
#include "services/snippet.h"
#include "shell/app_events.h"
#include "store/settings_keys.h"
#include "store/query.h"
#include "store/store.h"

namespace kv::services {
namespace {

// Page size used whenever the caller passes a limit of zero or less.
constexpr int64_t kDefaultPageSize = 50;
constexpr int64_t kCountAhead = 1000;  // matches counted past the page

}  // namespace

ClipService::ClipService(coordinator::Coordinator& coord, PasteSequence& paste) : coord_(coord), paste_(paste) {}

// Turns a missing store into the "store not ready" failure that store-backed methods return.
Result<store::Store*> ClipService::requireStore() const {
  store::Store* store = coord_.GetStore();
  if (store == nullptr) return Fail("store not ready");
  return store;
}

// --- Lists ---

Result<HistoryPage> ClipService::ListHistory(int64_t offset, int64_t limit, std::string query) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  if (offset < 0) offset = 0;
  if (limit <= 0) limit = kDefaultPageSize;

  auto clips = (*store)->ListHistory(offset, limit, query);
  if (!clips) return Fail(clips.error());
  // Counting every match of a common word costs more than the page; the
  // count stops a good way past it (the list grows as the user scrolls). One
  // more than the cap tells a capped count from an exact one.
  const int64_t cap = offset + limit + kCountAhead;
  // Example: offset 0 and limit 50 give cap 1050, so counting stops at 1051. A result of 1051
  // shows Total 1050 with TotalCapped set, while 300 shows an exact 300.
  auto total = (*store)->CountHistory(query, cap + 1);
  if (!total) return Fail(total.error());

  HistoryPage page;
  page.List = secrets::redactClips(*store, *clips);
  page.Total = std::min(*total, cap);
  page.TotalCapped = *total > cap;
  const store::ParsedQuery parsed = store::ParseQuery(query, 0);
  if (parsed.pattern) {
    auto reach = (*store)->SearchPatternReach(query);
    if (!reach) return Fail(reach.error());
    // A pattern search reports how many entries it checked only when it stopped early.
    if (*reach && (*reach)->stopped) page.PatternChecked = (*reach)->checked;
  } else if (page.Total == 0 && !parsed.words.empty()) {
    auto suggestions = (*store)->SuggestWords(query);
    if (!suggestions) return Fail(suggestions.error());
    page.Suggestions = std::move(*suggestions);
  }
  // The window follows the words: filters and a pattern are not text.
  for (store::Clip& clip : page.List) clip.Content = listSnippet(clip.Content, parsed.words);
  // Example: offset 50, 20 entries shown and Total 100 give 70 < 100, so more remain. Against a
  // capped Total this keeps saying so.
  page.HasMore = offset + static_cast<int64_t>(page.List.size()) < page.Total;
  return page;
}

Result<std::vector<store::Clip>> ClipService::ListFrequent(int64_t limit) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  if (limit <= 0) limit = kDefaultPageSize;
  auto clips = (*store)->ListFrequent(limit);
  if (!clips) return Fail(clips.error());
  std::vector<store::Clip> shown = secrets::redactClips(*store, *clips);
  // No query words are passed, so every snippet is cut without a match to centre on.
  for (store::Clip& clip : shown) clip.Content = listSnippet(clip.Content, "");
  return shown;
}

// --- Copy and paste ---

void ClipService::afterReuse(int64_t id) {
  store::Store* store = coord_.GetStore();
  if (store == nullptr) return;
  (void)store->RecordUse(id);
  // With the update-on-reuse setting off (its default), the entry keeps its place in the list.
  if (!store->GetBoolSetting(store::keys::kUpdateOnReuse, false).value) return;
  // The event carries the entry's id and is sent only when the bump reports success.
  if (store->BumpToLatest(id)) coord_.Emit(shell::events::kClipUpdated, id);
}

Result<store::Clip> ClipService::loadClip(int64_t id) const {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  return (*store)->GetByID(id);
}

Result<> ClipService::copyEntry(int64_t id, bool hide) {
  auto clip = loadClip(id);
  if (!clip) return Fail(clip.error());
  // A failed clipboard write returns before the window is hidden or the reuse is recorded.
  if (auto written = coord_.GetWatcher().WriteText(clip->Content); !written) return written;
  if (hide) coord_.HideMainWindow();
  afterReuse(id);
  return {};
}

Result<> ClipService::CopyToClipboard(int64_t id) { return copyEntry(id, false); }

Result<> ClipService::CopyToClipboardAndHide(int64_t id) { return copyEntry(id, true); }

Result<> ClipService::PasteToFocus(int64_t id) {
  auto clip = loadClip(id);
  if (!clip) return Fail(clip.error());
  // The paste sequence hides the panel and restores the focus itself. The reuse is recorded only
  // after a successful paste.
  if (auto pasted = paste_.pasteToFocus(clip->Content); !pasted) return pasted;
  afterReuse(id);
  return {};
}

Result<> ClipService::PastePlainText() { return paste_.pastePlainClipboard(); }

void ClipService::HideWindow() { coord_.HideMainWindow(); }

// --- Entries ---

Result<> ClipService::Delete(int64_t id) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  return (*store)->Delete(id);
}

Result<> ClipService::Pin(int64_t id, bool pinned) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  return (*store)->Pin(id, pinned);
}

Result<std::optional<store::Clip>> ClipService::AddText(std::string text) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  // The event is sent only when an entry was actually stored. An empty optional is a success with
  // nothing new.
  auto added = ingestClipboard(**store, text);
  if (added && *added) coord_.Emit(shell::events::kHistoryAdded);
  return added;
}

// --- Previews ---

bool ClipService::ShowHoverPreview(std::string text, double rowTop, double rowHeight) {
  // No early return without a store: the pointer goes to redactQueueText as it is.
  return coord_.ShowHoverPreview(secrets::redactQueueText(coord_.GetStore(), text), rowTop, rowHeight);
}

bool ClipService::ShowHoverPreviewByID(int64_t id, double rowTop, double rowHeight) {
  store::Store* store = coord_.GetStore();
  if (store == nullptr) return false;
  auto clip = store->GetByID(id);
  if (!clip) return false;
  const store::Clip shown = secrets::redactClip(store, std::move(*clip));
  // An entry that is empty or only white space after masking shows no preview and answers false.
  if (utf8::TrimSpace(shown.Content).empty()) return false;
  return coord_.ShowHoverPreview(shown.Content, rowTop, rowHeight);
}

void ClipService::HideHoverPreview() { coord_.HideHoverPreview(); }

}  // namespace kv::services
