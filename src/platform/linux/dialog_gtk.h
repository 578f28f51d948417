#pragma once
// Native dialogs on the UI thread, each in its own nested loop until answered.
// File dialogs are GtkFileChooserNative, so a desktop portal serves them
// where there is one.

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "shell/shell_port.h"

namespace kv::platform::gtk {

// The dialogs on screen (UI thread). A quit cancels them: their nested loops
// would otherwise keep the program running until the user answers.
class OpenDialogs {
 public:
  // While the returned registration lives, CancelAll calls cancel.
  class Registration {
   public:
    Registration(OpenDialogs& owner, std::function<void()> cancel);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    OpenDialogs& owner_;
    std::list<std::function<void()>>::iterator entry_;
  };

  bool Any() const { return !cancels_.empty(); }
  // Each dialog answers as if cancelled once its loop runs again.
  void CancelAll();

 private:
  std::list<std::function<void()>> cancels_;
};

// The chosen button's index; the cancel button's or nothing when closed
// without a choice.
std::optional<size_t> RunMessageDialog(GtkWindow* parent, const shell::MessageDialogOptions& options, OpenDialogs& open);

enum class FileDialogMode { Save, Open };

// The chosen path; nothing when cancelled.
std::optional<std::string> RunFileDialog(GtkWindow* parent, const shell::FileDialogOptions& options, FileDialogMode mode,
                                         OpenDialogs& open);

}  // namespace kv::platform::gtk
