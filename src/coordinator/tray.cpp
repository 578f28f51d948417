// The tray icon's menu and tooltip in the interface language, and quitting.

#include <string>
#include <utility>
#include <vector>

#include "coordinator/coordinator.h"
#include "i18n/texts.h"
#include "coordinator/state.h"

namespace kv::coordinator {

// Retitles the settings window even when no tray exists yet, then sets the tray's tooltip and
// replaces its whole menu, so calling this again after a language change swaps every label.
void Coordinator::State::applyLanguageLocked(std::string_view language) {
  if (const std::shared_ptr<shell::WebWindow> settings = getSettingsWindow()) {
    settings->SetTitle(std::string(i18n::Text(i18n::Msg::SettingsWindowTitle, language)));
  }
  const i18n::TrayTexts texts = i18n::TrayTextsFor(language);
  const std::shared_ptr<shell::Tray> tray = getSystemTray();
  if (!tray) return;
  tray->SetTooltip(std::string(texts.tooltip));
  std::vector<shell::MenuItem> menu;
  // The settings item reaches the UI thread through onUi, which waits for the call to finish.
  menu.push_back(
      {.label = std::string(texts.settingsItem), .onClick = [this] { onUi([this] { showSettingsLocked(); }); }});
  menu.push_back(shell::MenuItem::Separator());
  menu.push_back({.label = std::string(texts.quitItem), .onClick = [this] { quitFromTray(); }});
  tray->SetMenu(std::move(menu));
}

// The quit action ends the application, so it runs without trayMu held.
void Coordinator::State::quitFromTray() {
  std::function<void()> quit;
  {
    std::lock_guard lock(trayMu);
    quit = onTrayQuit;
  }
  if (quit) quit();
}

void Coordinator::SetSystemTray(std::shared_ptr<shell::Tray> tray) {
  std::unique_lock lock(s_->mu);
  s_->systemTray = std::move(tray);
}

// The quit action is stored before the menu is built; the Quit item reads it only when it is
// clicked.
void Coordinator::SetupTrayMenu(std::function<void()> onQuit) {
  {
    std::lock_guard lock(s_->trayMu);
    s_->onTrayQuit = std::move(onQuit);
  }
  ApplyLanguage(Language());
}

void Coordinator::ApplyLanguage(std::string_view language) {
  // The lambda may capture by reference because onUi waits until the UI thread has run it.
  s_->onUi([&] { s_->applyLanguageLocked(language); });
}

}  // namespace kv::coordinator
