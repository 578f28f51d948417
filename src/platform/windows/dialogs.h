#pragma once
// Native dialogs: a task dialog with the caller's buttons, and the common
// file dialogs (IFileOpenDialog / IFileSaveDialog). Each is modal and runs
// its own message loop on the calling thread, which must be the UI thread.

#include <cstddef>
#include <optional>
#include <string>

#include "base/error.h"
#include "shell/shell_port.h"

namespace kv::platform::windows {

// The chosen button's index; nothing when closed without a choice.
Result<std::optional<size_t>> ShowMessageDialog(const shell::MessageDialogOptions& options);
// The chosen path (UTF-8); nothing when cancelled.
Result<std::optional<std::string>> ShowSaveFileDialog(const shell::FileDialogOptions& options);
Result<std::optional<std::string>> ShowOpenFileDialog(const shell::FileDialogOptions& options);

}  // namespace kv::platform::windows
