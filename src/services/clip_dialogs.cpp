// The clip service's operations behind native dialogs: confirmations,
// clearing, export and import of the history.
#include <filesystem>
#include <memory>

#include "base/utf8.h"
#include "coordinator/coordinator.h"
#include "i18n/texts.h"
#include "services/clip_service.h"
#include "shell/app_events.h"
#include "shell/shell_port.h"
#include "store/export_file.h"
#include "store/store.h"

namespace kv::services {
namespace {

// Both the save and the open dialog use this one filter, so each offers only .json files.
const shell::FileFilter kJSONFilter{.displayName = "JSON", .pattern = "*.json"};

// Dialog paths are UTF-8; a plain std::string path would be read in the
// system's ANSI code page on Windows.
std::filesystem::path pathFromUTF8(std::string_view s) { return std::u8string(s.begin(), s.end()); }

// A window that does not exist gives handle 0, the same value both parent lookups start from.
platform::WindowId handleOf(const std::shared_ptr<shell::WebWindow>& window) {
  return window ? window->NativeHandle() : 0;
}

// Copies the store's three counts, field by field, into the record the service returns.
HistoryImportResult toImportResult(const store::ImportResult& r) {
  return HistoryImportResult{.Imported = r.imported, .Skipped = r.skipped, .Dropped = r.dropped};
}

}  // namespace

std::string withJSONExtension(std::string_view path) {
  // Only the last path component is searched for a dot, so in "my.dir/backup" the dot does not
  // count and ".json" is appended.
  const size_t sep = path.find_last_of("/\\");
  const std::string_view base = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const size_t dot = base.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : base.substr(dot);
  // ext keeps its dot, so "backup.json5" gives ".json5", fails the comparison and becomes
  // "backup.json5.json".
  if (utf8::EqualFoldASCII(ext, ".json")) return std::string(path);
  return std::string(path) + ".json";
}

// --- Parents ---

platform::WindowId ClipService::confirmParent() const {
  platform::WindowId parent = 0;
  // The lookups run on the UI thread while this task blocks. parent is written there and read only
  // after the wait returns.
  coord_.Shell().RunOnUIThreadAndWait([&] {
    // The settings window parents the confirmation only while it is visible. A hidden one falls
    // back to the main window.
    if (auto settings = coord_.GetSettingsWindow(); settings && settings->IsVisible()) {
      parent = settings->NativeHandle();
    } else {
      parent = handleOf(coord_.GetWindow());
    }
  });
  return parent;
}

platform::WindowId ClipService::fileDialogParent() const {
  platform::WindowId parent = 0;
  coord_.Shell().RunOnUIThreadAndWait([&] {
    auto settings = coord_.GetSettingsWindow();
    // Unlike confirmParent, this uses the settings window whenever it exists, visible or not.
    parent = settings ? settings->NativeHandle() : handleOf(coord_.GetWindow());
  });
  return parent;
}

// --- Confirmation and clearing ---

i18n::DialogTexts ClipService::dialogTexts() const { return i18n::DialogTextsFor(coord_.Language()); }

bool ClipService::Confirm(std::string title, std::string message, std::string confirmLabel) {
  const i18n::DialogTexts texts = dialogTexts();
  // A label that is empty or only white space falls back to the language's confirm text.
  std::string_view label = utf8::TrimSpace(confirmLabel);
  if (label.empty()) label = texts.confirm;
  // Cancel is both the default and the cancel button: Enter and Escape decline.
  const shell::MessageDialogOptions options{
      .kind = shell::DialogKind::Warning,
      .title = std::move(title),
      .message = std::move(message),
      .buttons = {std::string(label), std::string(texts.cancel)},
      .defaultButton = 1,
      .cancelButton = 1,
      .parent = confirmParent(),
  };
  const auto answer = coord_.Shell().ShowMessageDialog(options);
  // No reported answer counts as declining, and so does button 1 (cancel).
  return answer && *answer == 0u;
}

Result<bool> ClipService::confirmAndClear(std::string_view title, std::string_view message, std::string_view confirm,
                                          bool includePinned) {
  // The store is checked before the dialog, so the user is never asked to confirm a clear that
  // could not run.
  auto store = requireStore();
  if (!store) return Fail(store.error());
  // Declining is a success that carries false, not an error.
  if (!Confirm(std::string(title), std::string(message), std::string(confirm))) return false;
  if (auto cleared = ClearAllHistoryConfirmed(includePinned); !cleared) return Fail(cleared.error());
  return true;
}

Result<> ClipService::ClearAllHistoryConfirmed(bool includePinned) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  if (auto cleared = (*store)->ClearAllHistory(includePinned); !cleared) return Fail(cleared.error());
  // The event goes out only after the store reports success. A failed clear emits nothing.
  coord_.Emit(shell::events::kClipUpdated, int64_t{0});
  return {};
}

Result<bool> ClipService::ClearHistory() { return ClearAllHistory(false); }

Result<bool> ClipService::ClearAllHistory(bool includePinned) {
  const i18n::DialogTexts texts = dialogTexts();
  // includePinned picks the stronger "clear all" texts. Otherwise pinned entries stay and the
  // plain clear texts are used.
  if (includePinned) return confirmAndClear(texts.clearAllTitle, texts.clearAllMessage, texts.clearAllConfirm, true);
  return confirmAndClear(texts.clearTitle, texts.clearMessage, texts.clearConfirm, false);
}

// --- Export and import ---

Result<std::string> ClipService::ExportHistoryJSON(bool pinnedOnly) {
  // Checked before the save dialog so no path is asked for when nothing could be exported.
  // ExportHistoryToFile checks again.
  if (auto store = requireStore(); !store) return Fail(store.error());
  const shell::FileDialogOptions options{
      .title = std::string(dialogTexts().exportTitle),
      .defaultName = std::string(pinnedOnly ? kExportPinnedName : kExportHistoryName),
      .filters = {kJSONFilter},
      .parent = fileDialogParent(),
  };
  auto chosen = coord_.Shell().SaveFileDialog(options);
  if (!chosen) return Fail(chosen.error());
  // A cancelled dialog, meaning no path or an empty one, is a success with an empty string, which
  // callers tell apart from a written path.
  if (!*chosen || (*chosen)->empty()) return std::string{};

  // A name typed without an extension still gets one: "backup" becomes "backup.json".
  std::string path = withJSONExtension(**chosen);
  if (auto written = ExportHistoryToFile(path, pinnedOnly); !written) return Fail(written.error());
  return path;
}

Result<> ClipService::ExportHistoryToFile(const std::string& path, bool pinnedOnly) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  auto document = (*store)->ExportHistoryJSON(pinnedOnly);
  if (!document) return Fail(document.error());
  // Goes through pathFromUTF8 so that a non-ASCII path names the right file. The write's own error
  // is replaced by a message naming the path.
  if (auto written = store::WriteFileReplacing(pathFromUTF8(path), *document); !written) {
    return Fail("cannot write " + path);
  }
  return {};
}

Result<HistoryImportResult> ClipService::ImportHistoryJSON(std::string text) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  auto imported = (*store)->ImportHistoryJSON(text);
  if (!imported) return Fail(imported.error());
  // Announced after any successful import, even one where every entry was skipped.
  coord_.Emit(shell::events::kHistoryAdded);
  return toImportResult(*imported);
}

Result<HistoryImportResult> ClipService::ImportHistoryFromFile() {
  // Unlike export, the store is checked only after a file is chosen, inside ImportHistoryFromPath.
  const shell::FileDialogOptions options{
      .title = std::string(dialogTexts().importTitle), .defaultName = {}, .filters = {kJSONFilter}, .parent = fileDialogParent()};
  auto chosen = coord_.Shell().OpenFileDialog(options);
  if (!chosen) return Fail(chosen.error());
  // Cancelling gives a default, zeroed result rather than an error.
  if (!*chosen || (*chosen)->empty()) return HistoryImportResult{};
  return ImportHistoryFromPath(**chosen);
}

Result<HistoryImportResult> ClipService::ImportHistoryFromPath(const std::string& path) {
  auto store = requireStore();
  if (!store) return Fail(store.error());
  // The store reads the file itself. The path is converted the same way as the export's.
  auto imported = (*store)->ImportHistoryFile(pathFromUTF8(path));
  if (!imported) return Fail(imported.error());
  coord_.Emit(shell::events::kHistoryAdded);
  return toImportResult(*imported);
}

}  // namespace kv::services
