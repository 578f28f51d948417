// The panel window: creation, show, hide, toggle, focus-loss dismissal and the
// re-suspension of its web view while it is hidden.

#include <array>
#include <chrono>

#include "coordinator/coordinator.h"
#include "coordinator/state.h"
#include "coordinator/winpos.h"
#include "focus/focus_memory.h"
#include "hud/overlays.h"
#include "shell/app_events.h"

namespace kv::coordinator {
namespace {

// Frameless, hidden, translucent, without a taskbar button, never below the minimum size.
shell::WindowOptions panelWindowOptions(Size size) {
  return {.title = "Kelvarine",
          .url = "/",
          .size = size,
          .minSize = {kMinPanelWidth, kMinPanelHeight},
          .frameless = true,
          .hidden = true,
          .alwaysOnTop = false,
          .background = {0, 0, 0, 0},
          .showInTaskbar = false};
}

}  // namespace

void Coordinator::State::showMainWindowLocked(shell::WebWindow& panel) {
  ++panelHiddenGen;
  // A dismissal pending from the previous hide's focus loss is not for this show.
  ++dismissGen;
  panelFocusedSinceShow.store(false);
  panelUIReceiving.store(true);
  // Before the panel takes the focus, so the window remembered is the user's.
  deps.focus.RememberFrontmost();
  PositionNearCursor(deps.desktop, panel);
  panel.Show();
  panel.Focus();
  deps.runner.After(kPanelShownDelay, [this](std::stop_token) { emit(shell::events::kPanelShown, true); });
}

void Coordinator::State::bringMainWindowToFrontLocked(shell::WebWindow& panel) {
  PositionNearCursor(deps.desktop, panel);
  panel.Focus();
}

// The shortcut never hides an unpinned panel: that one goes by losing the
// focus, by a paste or on the front end's request.
void Coordinator::State::toggleWindowLocked(shell::WebWindow& panel) {
  if (!panel.IsVisible()) {
    showMainWindowLocked(panel);
  } else if (panel.IsFocused() && mainPinned.load()) {
    hideMainWindowLocked(panel);
  } else {
    bringMainWindowToFrontLocked(panel);
  }
}

void Coordinator::State::hideMainWindowLocked(shell::WebWindow& panel) {
  deps.overlays.HideContentPreview();
  if (!panel.IsVisible()) return;

  ++dismissGen;
  autoHideSuspended.store(false);
  panelUIReceiving.store(false);
  emit(shell::events::kPanelShown, false);  // never gated
  if (panel.IsVisible()) panel.Hide();

  // With the settings window up, the focus stays there.
  const std::shared_ptr<shell::WebWindow> settings = getSettingsWindow();
  if (!settings || !(settings->IsVisible() || settings->IsFocused())) deps.focus.RestoreFrontmost();
  schedulePanelResuspend();
}

void Coordinator::State::scheduleDismiss() {
  runUnlessSuperseded(dismissGen, kDismissDelay, [this] { dismissMainIfAllowedLocked(true); });
}

void Coordinator::State::dismissMainIfAllowedLocked(bool requireFocusLost) {
  const std::shared_ptr<shell::WebWindow> panel = getWindow();
  if (!panel || !panel->IsVisible()) return;
  if (requireFocusLost && panel->IsFocused()) return;
  if (mainPinned.load() || autoHideSuspended.load()) return;
  hideMainWindowLocked(*panel);
}

void Coordinator::State::schedulePanelResuspend() {
  runUnlessSuperseded(panelHiddenGen, kResuspendDelay, [this] { suspendHiddenMainWindowLocked(); });
}

// Hiding again marks the web view not visible once more, in case the engine
// woke it after the first hide.
void Coordinator::State::suspendHiddenMainWindowLocked() {
  const std::shared_ptr<shell::WebWindow> panel = getWindow();
  if (!panel || panel->IsVisible()) return;
  panelUIReceiving.store(false);
  panel->Hide();
}

std::shared_ptr<shell::WebWindow> Coordinator::CreatePanel() {
  const Size size = InitialWindowSize();
  std::shared_ptr<shell::WebWindow> panel;
  s_->onUi([&] {
    panel = s_->deps.shell.NewWindow(panelWindowOptions(size));
    if (!panel) return;
    panel->SetClosingHook([this] {
      HideMainWindow();
      return shell::CloseDecision::Cancel;
    });
  });
  if (!panel) return nullptr;
  BindMainWindowDismissOnFocusLost(panel);
  SetWindow(panel);
  return panel;
}

void Coordinator::ToggleWindow() {
  const std::shared_ptr<shell::WebWindow> panel = s_->getWindow();
  if (!panel) return;
  s_->onUi([&] { s_->toggleWindowLocked(*panel); });
}

void Coordinator::ShowWindow() {
  const std::shared_ptr<shell::WebWindow> panel = s_->getWindow();
  if (!panel) return;
  s_->onUi([&] {
    if (panel->IsVisible()) {
      s_->bringMainWindowToFrontLocked(*panel);
    } else {
      s_->showMainWindowLocked(*panel);
    }
  });
}

void Coordinator::HideMainWindow() {
  const std::shared_ptr<shell::WebWindow> panel = s_->getWindow();
  s_->onUi([&] {
    if (panel) {
      s_->hideMainWindowLocked(*panel);
    } else {
      s_->deps.overlays.HideContentPreview();
    }
  });
}

void Coordinator::BindMainWindowDismissOnFocusLost(const std::shared_ptr<shell::WebWindow>& window) {
  if (!window) return;
  State* s = s_.get();
  s_->onUi([&] {
    window->OnFocusGained([s] {
      ++s->dismissGen;
      s->panelFocusedSinceShow.store(true);
    });
    window->OnFocusLost([s] {
      if (s->panelFocusedSinceShow.load()) s->scheduleDismiss();
    });
  });
}

void Coordinator::EnsureHiddenWebViewSuspended() {
  using std::chrono::milliseconds;
  s_->panelUIReceiving.store(false);
  // Engines may wake a hidden web view while the application starts up; no
  // generation check, a panel shown by then passes the visibility test.
  static constexpr std::array kDelays = {milliseconds(400), milliseconds(1500), milliseconds(4000),
                                         milliseconds(10000)};
  for (const milliseconds delay : kDelays) {
    s_->deps.runner.After(delay,
                          [s = s_.get()](std::stop_token) { s->onUi([s] { s->suspendHiddenMainWindowLocked(); }); });
  }
}

}  // namespace kv::coordinator
