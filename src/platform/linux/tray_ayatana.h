#pragma once
// The tray icon as a StatusNotifierItem (libayatana-appindicator). Such tray
// hosts open the menu on a click themselves and tell the program of no click.
// Where there is no StatusNotifier host but an XEmbed system tray, the library
// falls back to an icon of the program's own, which does hear the clicks: a
// left click runs the click handler, a right click the right-click handler.
// Without any tray host the item just does not show; the program runs on and
// logs it.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell_port.h"

typedef struct _AppIndicator AppIndicator;

namespace kv::platform::gtk {

namespace detail {
struct ShellCore;
}

class AyatanaTray final : public shell::Tray {
 public:
  // UI thread. The icon is written into iconDir, where the tray host reads it.
  AyatanaTray(std::shared_ptr<detail::ShellCore> core, const std::string& id, std::filesystem::path iconDir);
  ~AyatanaTray() override;

  void SetTooltip(std::string text) override;
  void SetIcon(std::vector<uint8_t> png) override;
  void SetMenu(std::vector<shell::MenuItem> items) override;
  void OpenMenu() override;
  void SetClickHandler(std::function<void()> handler) override;
  void SetRightClickHandler(std::function<void()> handler) override;

  // The application ends: the item leaves the tray (UI thread).
  void Remove();

  // The library's fallback without a StatusNotifier host (UI thread): the
  // new icon comes with a reference for the library; dropping an icon
  // releases only the tray's own.
  GtkStatusIcon* NewStatusIcon();
  void DropStatusIcon(GtkStatusIcon* icon);

 private:
  void showIconOnStatusIcon();

  std::shared_ptr<detail::ShellCore> core_;
  const std::filesystem::path iconDir_;
  GDBusConnection* sessionBus_ = nullptr;  // held from before the indicator's creation
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkStatusIcon* statusIcon_ = nullptr;  // the XEmbed fallback, while there is one
  std::vector<std::unique_ptr<std::function<void()>>> actions_;  // the menu's, alive as long as it is
  std::function<void()> onClick_;
  std::function<void()> onRightClick_;
  int iconVersion_ = 0;
};

// Whether a StatusNotifierWatcher (a tray host's) is on the session bus.
bool TrayHostPresent();

}  // namespace kv::platform::gtk
