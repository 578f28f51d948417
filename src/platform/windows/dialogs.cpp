/*
 * Shows the shell's message dialogs through TaskDialogIndirect and its save and open dialogs
 * through the common item dialogs. Message buttons get ids counting up from kFirstButtonId, so the
 * pressed id maps back to an index into options.buttons. Both file dialogs go through
 * runFileDialog. It sets the shared options, title and filters, lets each caller add settings for
 * its kind, shows the dialog and returns the chosen item as a UTF-8 file-system path. Cancelling
 * gives an empty optional rather than an error.
 */
#include "platform/windows/dialogs.h"

#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

// Starting above the common ids such as IDOK and IDCANCEL keeps a custom button from being read as
// one of them.
constexpr int kFirstButtonId = 100;

HWND parentOf(platform::WindowId id) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(id)); }

PCWSTR iconOf(shell::DialogKind kind) {
  switch (kind) {
    case shell::DialogKind::Warning: return TD_WARNING_ICON;
    case shell::DialogKind::Error: return TD_ERROR_ICON;
    case shell::DialogKind::Info:
    case shell::DialogKind::Question: break;
  }
  // Info, Question and any kind not listed above get the information icon.
  return TD_INFORMATION_ICON;
}

std::string failed(std::string_view what, HRESULT hr) {
  return fmt::format("{} failed: {}", what, SystemErrorText(static_cast<DWORD>(hr)));
}

// Releases the COM interface when its ComRef goes out of scope, on every return path.
template <typename T>
struct Releaser {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
template <typename T>
using ComRef = std::unique_ptr<T, Releaser<T>>;

// Runs a common file dialog; `configure` adds what only its kind has.
template <typename Dialog, typename Configure>
Result<std::optional<std::string>> runFileDialog(const CLSID& clsid, const IID& iid,
                                                 const shell::FileDialogOptions& options, FILEOPENDIALOGOPTIONS flags,
                                                 Configure configure) {
  Dialog* raw = nullptr;
  // COM must be initialised on the calling thread; otherwise creation fails and that error is
  // returned.
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&raw));
  if (FAILED(hr)) return Fail(failed("file dialog", hr));
  const ComRef<Dialog> dialog(raw);

  FILEOPENDIALOGOPTIONS current = 0;
  dialog->GetOptions(&current);
  // The dialog's own default options are kept. FOS_FORCEFILESYSTEM limits choices to items that
  // have a file-system path, which GetDisplayName below requires.
  dialog->SetOptions(current | flags | FOS_FORCEFILESYSTEM);
  if (!options.title.empty()) dialog->SetTitle(Widen(options.title).c_str());

  std::vector<std::wstring> texts;
  // Reserving room for both strings of every filter prevents reallocation from moving strings
  // whose c_str pointers specs holds.
  texts.reserve(options.filters.size() * 2);
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const shell::FileFilter& filter : options.filters) {
    texts.push_back(Widen(filter.displayName));
    texts.push_back(Widen(filter.pattern));
    specs.push_back({texts[texts.size() - 2].c_str(), texts.back().c_str()});
  }
  if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  configure(*dialog);

  hr = dialog->Show(parentOf(options.parent));
  // The user cancelled, which gives an empty optional, not an error.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
  if (FAILED(hr)) return Fail(failed("file dialog", hr));

  IShellItem* rawItem = nullptr;
  hr = dialog->GetResult(&rawItem);
  if (FAILED(hr)) return Fail(failed("file dialog result", hr));
  const ComRef<IShellItem> item(rawItem);
  PWSTR path = nullptr;
  hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(hr)) return Fail(failed("file dialog path", hr));
  std::string chosen = Narrow(path);
  // GetDisplayName allocates the path with the COM allocator, so it is freed with CoTaskMemFree
  // once copied.
  CoTaskMemFree(path);
  return chosen;
}

}  // namespace

Result<std::optional<size_t>> ShowMessageDialog(const shell::MessageDialogOptions& options) {
  const std::wstring title = Widen(options.title), message = Widen(options.message);
  std::vector<std::wstring> labels;
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (const std::string& label : options.buttons) labels.push_back(Widen(label));
  for (size_t i = 0; i < labels.size(); ++i) {
    // Button i gets id 100 + i; for example, three labels get ids 100, 101 and 102.
    buttons.push_back({kFirstButtonId + static_cast<int>(i), labels[i].c_str()});
  }

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = parentOf(options.parent);
  // Escape and the close box answer IDCANCEL.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = iconOf(options.kind);
  config.pszContent = message.c_str();
  if (buttons.empty()) {
    // With no labels the dialog shows a single OK button, which is answered as index 0.
    config.dwCommonButtons = TDCBF_OK_BUTTON;
  } else {
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    // defaultButton is an index into buttons and is turned into its id, so index 1 becomes 101.
    if (options.defaultButton) config.nDefaultButton = kFirstButtonId + static_cast<int>(*options.defaultButton);
  }

  int pressed = 0;
  const HRESULT hr = TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
  if (FAILED(hr)) return Fail(failed("message dialog", hr));
  // Escape or the close box returns the caller's cancelButton as the answer.
  if (pressed == IDCANCEL) return options.cancelButton;
  if (buttons.empty()) return size_t{0};
  const int index = pressed - kFirstButtonId;
  // An id outside the custom range, such as 99 or 103 with three buttons, counts as no choice.
  if (index < 0 || static_cast<size_t>(index) >= buttons.size()) return std::nullopt;
  return static_cast<size_t>(index);
}

Result<std::optional<std::string>> ShowSaveFileDialog(const shell::FileDialogOptions& options) {
  return runFileDialog<IFileSaveDialog>(CLSID_FileSaveDialog, IID_IFileSaveDialog, options,
                                        FOS_OVERWRITEPROMPT | FOS_PATHMUSTEXIST, [&](IFileSaveDialog& dialog) {
                                          if (!options.defaultName.empty()) {
                                            dialog.SetFileName(Widen(options.defaultName).c_str());
                                          }
                                          // "*.json" -> "json", added when the user types none.
                                          if (!options.filters.empty()) {
                                            const std::string& pattern = options.filters.front().pattern;
                                            if (pattern.starts_with("*.")) dialog.SetDefaultExtension(Widen(pattern.substr(2)).c_str());
                                          }
                                        });
}

Result<std::optional<std::string>> ShowOpenFileDialog(const shell::FileDialogOptions& options) {
  // Shortcuts are taken as the files they are, not followed.
  return runFileDialog<IFileOpenDialog>(CLSID_FileOpenDialog, IID_IFileOpenDialog, options,
                                        FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_NODEREFERENCELINKS,
                                        [](IFileOpenDialog&) {});
}

}  // namespace kv::platform::windows
