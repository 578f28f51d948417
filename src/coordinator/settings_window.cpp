// The settings window: created on demand, hidden instead of closed, and
// destroyed after a minute of being hidden (unless minimised).

#include <memory>
#include <utility>

#include "coordinator/coordinator.h"
#include "coordinator/state.h"
#include "i18n/texts.h"

namespace kv::coordinator {
namespace {

shell::WindowOptions settingsWindowOptions(std::string_view language) {
  return {.title = std::string(i18n::Text(i18n::Msg::SettingsWindowTitle, language)),
          .url = "/?view=settings",
          .size = {860, 600},
          .minSize = {720, 520},
          .frameless = true,  // the page draws its own title bar
          .hidden = true,
          .alwaysOnTop = false,
          .background = {250, 250, 248, 255},
          .showInTaskbar = true};
}

}  // namespace

std::shared_ptr<shell::WebWindow> Coordinator::State::ensureSettingsWindowLocked() {
  if (std::shared_ptr<shell::WebWindow> existing = getSettingsWindow()) return existing;
  std::shared_ptr<shell::WebWindow> created = deps.shell.NewWindow(settingsWindowOptions(language()));
  if (!created) return nullptr;

  // Weak: the hook lives in the window and must not keep it alive. A window
  // that is no longer the current one is being destroyed and may close.
  created->SetClosingHook([this, weak = std::weak_ptr(created)] {
    const std::shared_ptr<shell::WebWindow> self = weak.lock();
    if (!self || getSettingsWindow() != self) return shell::CloseDecision::Close;
    hideSettingsWindowLocked(*self);
    return shell::CloseDecision::Cancel;
  });

  std::lock_guard lock(settingsMu);
  settingsWindow = created;
  return created;
}

// AllowSetForegroundWindow is the shell's part of Focus on Win32.
void Coordinator::State::showSettingsWindowLocked(shell::WebWindow& settings) {
  ++settingsGen;
  ++dismissGen;
  settings.Show();
  settings.Unminimise();
  settings.Focus();
}

void Coordinator::State::hideSettingsWindowLocked(shell::WebWindow& settings) {
  settings.Hide();
  scheduleSettingsIdleDestroy();
}

void Coordinator::State::scheduleSettingsIdleDestroy() {
  runUnlessSuperseded(settingsGen, kSettingsIdleDestroyDelay, [this] {
    std::shared_ptr<shell::WebWindow> settings = getSettingsWindow();
    if (!settings || settings->IsVisible() || settings->IsMinimised()) return;
    {
      std::lock_guard lock(settingsMu);
      settingsWindow.reset();
    }
    settings->Close();
  });
}

void Coordinator::State::showSettingsLocked() {
  if (const std::shared_ptr<shell::WebWindow> settings = ensureSettingsWindowLocked()) {
    showSettingsWindowLocked(*settings);
  }
}

std::shared_ptr<shell::WebWindow> Coordinator::GetSettingsWindow() const { return s_->getSettingsWindow(); }

void Coordinator::ShowSettings() {
  s_->onUi([s = s_.get()] { s->showSettingsLocked(); });
}

void Coordinator::ToggleSettings() {
  s_->onUi([s = s_.get()] {
    const std::shared_ptr<shell::WebWindow> settings = s->ensureSettingsWindowLocked();
    if (!settings) return;
    if (settings->IsVisible() && settings->IsFocused() && !settings->IsMinimised()) {
      s->hideSettingsWindowLocked(*settings);
    } else {
      s->showSettingsWindowLocked(*settings);
    }
  });
}

// The shell's own re-open handling is replaced by this handler.
void Coordinator::BindDockReopenToSettings() {
  s_->deps.shell.SetReopenHandler([s = s_.get()](bool hasVisibleWindows) {
    if (hasVisibleWindows) return;
    s->onUi([s] { s->showSettingsLocked(); });
  });
}

}  // namespace kv::coordinator
