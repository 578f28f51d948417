#pragma once
// The history operations the panel and the settings view call: listing and
// searching, copying and pasting an entry, deleting and pinning, clearing
// behind a confirmation dialog, export and import through file dialogs, and
// the hover previews. Copies and pastes always use the stored, unmasked
// content; masking only changes what is shown.
//
// Every method that needs the store fails with "store not ready" without one
// (those answering a boolean answer false). Methods run on the shell's worker
// tasks, possibly at the same time; dialogs block only the calling task.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "i18n/texts.h"
#include "platform/types.h"
#include "services/records.h"
#include "store/clip.h"

namespace kv::coordinator {
class Coordinator;
}
namespace kv::store {
class Store;
}

namespace kv::services {

class PasteSequence;

// Export file names and the filter of both file dialogs.
inline constexpr std::string_view kExportHistoryName = "kelvarine-history.json";
inline constexpr std::string_view kExportPinnedName = "kelvarine-pinned.json";

// The path with ".json" appended unless its extension already is that, in
// any letter case ("backup.txt" -> "backup.txt.json", "backup.JSON" stays).
std::string withJSONExtension(std::string_view path);

class ClipService {
 public:
  ClipService(coordinator::Coordinator& coord, PasteSequence& paste);
  ClipService(const ClipService&) = delete;
  ClipService& operator=(const ClipService&) = delete;

  // A page of the history (offset < 0 reads as 0, limit <= 0 as 50), masked
  // and cut to list snippets around the query's match.
  Result<HistoryPage> ListHistory(int64_t offset, int64_t limit, std::string query);
  // The pinned entries (limit <= 0 reads as 50), masked and cut.
  Result<std::vector<store::Clip>> ListFrequent(int64_t limit);

  Result<> CopyToClipboard(int64_t id);
  Result<> CopyToClipboardAndHide(int64_t id);
  // Pastes the entry into the window the panel was opened over.
  Result<> PasteToFocus(int64_t id);
  // Pastes the clipboard's text again as plain text (also a shortcut's action).
  Result<> PastePlainText();
  void HideWindow();

  Result<> Delete(int64_t id);
  Result<> Pin(int64_t id, bool pinned);
  // Stores a text as a copy of it would be, and announces it; nothing when
  // it is empty, over the size limit or a secret that is not kept.
  Result<std::optional<store::Clip>> AddText(std::string text);

  // A warning dialog with the confirm button and "取消"; Enter and Escape
  // both decline. True only for the confirm button.
  bool Confirm(std::string title, std::string message, std::string confirmLabel);
  // False without an error when the user declines.
  Result<bool> ClearHistory();
  Result<bool> ClearAllHistory(bool includePinned);
  // Clears without asking: the caller has asked the user.
  Result<> ClearAllHistoryConfirmed(bool includePinned);

  // The path written; empty when the user cancelled the save dialog.
  Result<std::string> ExportHistoryJSON(bool pinnedOnly);
  Result<HistoryImportResult> ImportHistoryJSON(std::string text);
  // Both counts 0 when the user cancelled the open dialog.
  Result<HistoryImportResult> ImportHistoryFromFile();
  // The same without the dialogs, for a path the user named (UTF-8).
  Result<> ExportHistoryToFile(const std::string& path, bool pinnedOnly);
  Result<HistoryImportResult> ImportHistoryFromPath(const std::string& path);

  bool ShowHoverPreview(std::string text, double rowTop, double rowHeight);
  bool ShowHoverPreviewByID(int64_t id, double rowTop, double rowHeight);
  void HideHoverPreview();

 private:
  Result<store::Store*> requireStore() const;
  Result<store::Clip> loadClip(int64_t id) const;
  Result<> copyEntry(int64_t id, bool hide);
  // Records a use after a copy or paste; with `update_on_reuse` the entry
  // also moves to the top.
  void afterReuse(int64_t id);
  Result<bool> confirmAndClear(std::string_view title, std::string_view message, std::string_view confirm,
                               bool includePinned);
  // Parent windows for dialogs, looked up on the UI thread.
  platform::WindowId confirmParent() const;
  // The dialog texts of the stored interface language.
  i18n::DialogTexts dialogTexts() const;
  platform::WindowId fileDialogParent() const;

  coordinator::Coordinator& coord_;
  PasteSequence& paste_;
};

}  // namespace kv::services
