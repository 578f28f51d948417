// The tray icon's menu and tooltip in the interface language, and quitting.

#include <string>
#include <utility>
#include <vector>

#include "coordinator/coordinator.h"
#include "coordinator/i18n.h"
#include "coordinator/state.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::coordinator {

void Coordinator::State::applyTrayLanguageLocked(std::string_view language) {
  const TrayTexts texts = TrayTextsFor(language);
  const std::shared_ptr<shell::Tray> tray = getSystemTray();
  if (!tray) return;
  tray->SetTooltip(std::string(texts.tooltip));
  std::vector<shell::MenuItem> menu;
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

void Coordinator::SetupTrayMenu(std::function<void()> onQuit) {
  {
    std::lock_guard lock(s_->trayMu);
    s_->onTrayQuit = std::move(onQuit);
  }
  std::string language(kLangChinese);
  if (store::Store* store = s_->store.load()) {
    // A failed read comes back as the default.
    language = store->GetStringSetting(store::keys::kLanguage, kLangChinese).value;
  }
  ApplyTrayLanguage(language);
}

void Coordinator::ApplyTrayLanguage(std::string_view language) {
  s_->onUi([&] { s_->applyTrayLanguageLocked(language); });
}

}  // namespace kv::coordinator
