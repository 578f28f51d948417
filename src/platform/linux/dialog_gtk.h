#pragma once
// Native dialogs on the UI thread, each in its own nested loop until answered.
// File dialogs are GtkFileChooserNative, so a desktop portal serves them
// where there is one.

#include <gtk/gtk.h>

#include <cstddef>
#include <optional>
#include <string>

#include "shell/shell_port.h"

namespace kv::platform::gtk {

// The chosen button's index; nothing when closed without a choice.
std::optional<size_t> RunMessageDialog(GtkWindow* parent, const shell::MessageDialogOptions& options);

enum class FileDialogMode { Save, Open };

// The chosen path; nothing when cancelled.
std::optional<std::string> RunFileDialog(GtkWindow* parent, const shell::FileDialogOptions& options, FileDialogMode mode);

}  // namespace kv::platform::gtk
