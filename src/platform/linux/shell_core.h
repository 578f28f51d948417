#pragma once
// What the GTK shell, its windows and its trays share. Handlers are guarded
// by the mutex (they may be set from any thread); the rest belongs to the UI
// thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/dialog_gtk.h"
#include "platform/linux/shell_gtk.h"
#include "platform/linux/shell_ui_thread.h"
#include "shell/shell_port.h"

namespace kv::platform::gtk {

class GtkWebWindow;

namespace detail {

struct ShellCore {
  explicit ShellCore(GtkShellOptions o) : options(std::move(o)) {}

  void log(std::string line) const {
    if (options.log) options.log(std::move(line));
  }
  shell::PageCallHandler pageCallHandler() {
    std::lock_guard lock(mu);
    return pageCalls;
  }

  const GtkShellOptions options;
  UiThread ui;

  std::mutex mu;
  std::function<bool()> quitGuard;
  std::function<void(bool hasVisibleWindows)> reopen;
  shell::PageCallHandler pageCalls;

  // UI thread.
  WebKitWebContext* webContext = nullptr;
  std::vector<std::shared_ptr<GtkWebWindow>> windows;  // open ones, in creation order
  std::vector<std::shared_ptr<shell::Tray>> trays;
  OpenDialogs dialogs;  // the shell's own dialogs on screen
  bool running = false;
};

}  // namespace detail
}  // namespace kv::platform::gtk
