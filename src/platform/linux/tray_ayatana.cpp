/*
 * Puts the program's icon, tooltip and menu in the desktop tray through an app indicator, and
 * keeps a GtkStatusIcon ready for when the library falls back to an XEmbed tray. The indicator is
 * of a subclass whose fallback hooks reach this tray through object data. Every setter does its
 * GTK work through core_->ui.RunAndWait. Icons travel as PNG files in iconDir named by a rising
 * version, menu callbacks are owned in actions_, and Remove tears everything down in an order that
 * keeps callbacks from reaching a released tray.
 */
#include "platform/linux/tray_ayatana.h"

#include <libayatana-appindicator/app-indicator.h>

#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "platform/linux/shell_core.h"

namespace kv::platform::gtk {
namespace {

// Versioned icon name, e.g. kelvarine-tray-3 for the third image; the same function rebuilds the
// name when the file is shown or deleted.
std::string iconName(int version) { return fmt::format("kelvarine-tray-{}", version); }

// Key of the GObject data that links an indicator to its AyatanaTray.
constexpr char kTrayKey[] = "kelvarine-tray";

// Null once Remove has cleared the link, so the class hooks then do nothing for the tray.
AyatanaTray* trayOf(AppIndicator* indicator) {
  return static_cast<AyatanaTray*>(g_object_get_data(G_OBJECT(indicator), kTrayKey));
}

// Overrides the indicator class's fallback hooks, which the library calls when it has to show a
// GtkStatusIcon instead of a StatusNotifierItem and when it takes that icon back.
void indicatorClassInit(gpointer klass, gpointer) {
  auto* indicatorClass = static_cast<AppIndicatorClass*>(klass);
  indicatorClass->fallback = [](AppIndicator* indicator) -> GtkStatusIcon* {
    AyatanaTray* tray = trayOf(indicator);
    return tray ? tray->NewStatusIcon() : nullptr;
  };
  // The library hands its own reference back with the icon.
  indicatorClass->unfallback = [](AppIndicator* indicator, GtkStatusIcon* icon) {
    if (AyatanaTray* tray = trayOf(indicator)) tray->DropStatusIcon(icon);
    if (icon) g_object_unref(icon);
  };
}

// An indicator whose fallback icon reports the clicks to the tray.
GType indicatorType() {
  // Registered once, on first use, as a function-local static; each AyatanaTray's indicator is
  // created from this subclass.
  static const GType type =
      g_type_register_static_simple(APP_INDICATOR_TYPE, "KelvarineIndicator", sizeof(AppIndicatorClass),
                                    indicatorClassInit, sizeof(AppIndicator), nullptr, GTypeFlags{});
  return type;
}

}  // namespace

AyatanaTray::AyatanaTray(std::shared_ptr<detail::ShellCore> core, const std::string& id, std::filesystem::path iconDir)
    : core_(std::move(core)), iconDir_(std::move(iconDir)) {
  // The indicator asks for the session bus and watches for the tray host at
  // the same time; when the host's answer came first it used a bus it did not
  // have yet and never registered (a GLib-GIO critical, no item, no retry).
  // With the bus already connected here its own request completes at once.
  sessionBus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  indicator_ = static_cast<AppIndicator*>(
      g_object_new(indicatorType(), "id", id.c_str(), "category", "ApplicationStatus", nullptr));
  // Links this tray to the indicator for the fallback hooks; Remove unlinks it before releasing
  // the indicator.
  g_object_set_data(G_OBJECT(indicator_), kTrayKey, this);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  // Connected with this tray as the data pointer, so Remove can disconnect it together with the
  // other handlers by that pointer.
  g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer data) {
                     static_cast<AyatanaTray*>(data)->core_->log(connected ? "tray: shown by the tray host"
                                                                           : "tray: the tray host went away");
                   }),
                   this);
  // Only a log line: the indicator is created and kept either way.
  if (!TrayHostPresent()) {
    core_->log("tray: no tray host; start Kelvarine again to open the settings");
  }
}

AyatanaTray::~AyatanaTray() { Remove(); }

// Safe to call twice: the destructor calls it again and the null indicator ends it early. Handlers
// and the tray link go before the indicator is released, so hooks triggered by the release find no
// tray.
void AyatanaTray::Remove() {
  if (!indicator_) return;
  g_signal_handlers_disconnect_by_data(indicator_, this);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_set_data(G_OBJECT(indicator_), kTrayKey, nullptr);
  DropStatusIcon(statusIcon_);
  g_object_unref(indicator_);
  indicator_ = nullptr;
  std::error_code ec;
  // Only the newest icon file is left, SetIcon having removed the older one; no file was written
  // while the version is 0.
  if (iconVersion_ > 0) std::filesystem::remove(iconDir_ / (iconName(iconVersion_) + ".png"), ec);
  menu_ = nullptr;
  if (sessionBus_) g_object_unref(sessionBus_);
  sessionBus_ = nullptr;
}

void AyatanaTray::SetTooltip(std::string text) {
  // text is captured by reference, which holds only because the call waits for the job to run.
  core_->ui.RunAndWait([this, &text] {
    if (indicator_) app_indicator_set_title(indicator_, text.c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (statusIcon_) gtk_status_icon_set_tooltip_text(statusIcon_, text.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  });
}

// Each image gets a new name: hosts cache icons by name.
void AyatanaTray::SetIcon(std::vector<uint8_t> png) {
  core_->ui.RunAndWait([this, &png] {
    if (!indicator_) return;
    // Example: the third image is written as kelvarine-tray-3.png and, once the indicator shows
    // it, kelvarine-tray-2.png is deleted.
    const std::string name = iconName(++iconVersion_);
    std::error_code ec;
    std::filesystem::create_directories(iconDir_, ec);
    const std::filesystem::path file = iconDir_ / (name + ".png");
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      if (!out) {
        core_->log(fmt::format("tray: cannot write the icon {}", file.string()));
        return;
      }
    }
    // Points the host at iconDir, where it looks the icon name up.
    app_indicator_set_icon_theme_path(indicator_, iconDir_.c_str());
    app_indicator_set_icon_full(indicator_, name.c_str(), core_->options.appName.c_str());
    showIconOnStatusIcon();
    // The previous file is removed only after the indicator and any fallback icon were switched to
    // the new one.
    if (iconVersion_ > 1) {
      std::filesystem::remove(iconDir_ / (iconName(iconVersion_ - 1) + ".png"), ec);
    }
  });
}

void AyatanaTray::SetMenu(std::vector<shell::MenuItem> items) {
  core_->ui.RunAndWait([this, &items] {
    if (!indicator_) return;
    GtkWidget* menu = gtk_menu_new();
    // Each callback lives on the heap so its address, passed as signal data, stays put when the
    // vector grows.
    std::vector<std::unique_ptr<std::function<void()>>> actions;
    for (shell::MenuItem& item : items) {
      if (item.separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
      auto& action = actions.emplace_back(std::make_unique<std::function<void()>>(std::move(item.onClick)));
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer fn) {
                         auto& callback = *static_cast<std::function<void()>*>(fn);
                         if (callback) callback();
                       }),
                       action.get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));  // the indicator holds the menu now
    menu_ = menu;
    // The old menu's actions may be running (a click that replaced the menu): let them finish first.
    core_->ui.Post([old = std::make_shared<decltype(actions_)>(std::move(actions_))] {});
    // The new callbacks live as long as this menu is the indicator's.
    actions_ = std::move(actions);
  });
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is what XEmbed trays show

GtkStatusIcon* AyatanaTray::NewStatusIcon() {
  // A fallback icon created earlier is released first, so the tray holds at most one status icon.
  DropStatusIcon(statusIcon_);
  statusIcon_ = gtk_status_icon_new();
  gtk_status_icon_set_tooltip_text(statusIcon_, app_indicator_get_title(indicator_));
  showIconOnStatusIcon();
  g_signal_connect(statusIcon_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) {
                     // The handler is copied so that a handler which replaces onClick_ while it
                     // runs does not destroy itself mid-call.
                     auto handler = static_cast<AyatanaTray*>(self)->onClick_;
                     if (handler) handler();
                   }),
                   this);
  g_signal_connect(statusIcon_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                     auto handler = static_cast<AyatanaTray*>(self)->onRightClick_;
                     if (handler) handler();
                   }),
                   this);
  g_signal_connect(statusIcon_, "notify::embedded", G_CALLBACK(+[](GObject* icon, GParamSpec*, gpointer self) {
                     if (gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon))) {
                       static_cast<AyatanaTray*>(self)->core_->log("tray: shown by an XEmbed system tray");
                     }
                   }),
                   this);
  gtk_status_icon_set_visible(statusIcon_, TRUE);
  // The library keeps a reference of its own.
  return GTK_STATUS_ICON(g_object_ref(statusIcon_));
}

// Ignores null and any icon that is no longer the current one, such as one handed back after a
// newer icon replaced it; the library's own reference is released by the unfallback hook.
void AyatanaTray::DropStatusIcon(GtkStatusIcon* icon) {
  if (!icon || icon != statusIcon_) return;
  g_signal_handlers_disconnect_by_data(statusIcon_, this);
  gtk_status_icon_set_visible(statusIcon_, FALSE);
  g_object_unref(statusIcon_);
  statusIcon_ = nullptr;
}

void AyatanaTray::showIconOnStatusIcon() {
  // Nothing to show before the first SetIcon wrote a file; each later SetIcon calls this again.
  if (!statusIcon_ || iconVersion_ == 0) return;
  gtk_status_icon_set_from_file(statusIcon_, (iconDir_ / (iconName(iconVersion_) + ".png")).c_str());
}

G_GNUC_END_IGNORE_DEPRECATIONS

void AyatanaTray::OpenMenu() {
  core_->ui.RunAndWait([this] {
    // A null trigger event pops the menu up at the pointer's current place; nothing happens before
    // SetMenu has built a menu.
    if (menu_) gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr);
  });
}

void AyatanaTray::SetClickHandler(std::function<void()> handler) {
  // Stored on the UI thread, where the status icon's signal handlers read it.
  core_->ui.RunAndWait([this, &handler] { onClick_ = std::move(handler); });
}

void AyatanaTray::SetRightClickHandler(std::function<void()> handler) {
  core_->ui.RunAndWait([this, &handler] { onRightClick_ = std::move(handler); });
}

bool TrayHostPresent() {
  // Asks the bus daemon whether the watcher name has an owner, waiting up to 2000 ms; no bus, a
  // failed call or a timeout all count as absent.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean present = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &present);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return present;
}

}  // namespace kv::platform::gtk
