/*
 * Implements the simulated desktop that the devserver drives: a system port that only records
 * requested URLs, a parser that turns chord text into virtual keys, and a Desk that tracks one
 * window per executable path and routes clicks and key presses. PressChord relies on ChordKeys for
 * its key order. AppWindow and OpenURL each keep their state under their own mutex, so both can be
 * called from several threads.
 */
#include "devserver/desk.h"

#include <fmt/format.h>

#include "app/sim_ports.h"
#include "applog/applog.h"
#include "hotkey/binding.h"
#include "hotkey/keys.h"
#include "sysinfo/sysinfo.h"

namespace kv::devserver {
namespace {

using platform::VirtualKey;

// Maps one binding-grammar modifier flag to the key pressed for it, so Win becomes the left Win
// key; any other flag gives nullopt.
std::optional<VirtualKey> modifierKey(uint32_t flag) {
  switch (flag) {
    case hotkey::kModAlt: return platform::vk::kAlt;
    case hotkey::kModControl: return platform::vk::kControl;
    case hotkey::kModShift: return platform::vk::kShift;
    case hotkey::kModWin: return platform::vk::kLeftWin;
    default: return std::nullopt;
  }
}

}  // namespace

std::string DevSystem::Description() { return sysinfo::Describe(); }

Result<> DevSystem::OpenURL(std::string_view url) {
  applog::Log("devserver: open URL {}", url);
  std::lock_guard lock(mu_);
  opened_.emplace_back(url);
  return {};
}

std::vector<std::string> DevSystem::OpenedURLs() const {
  std::lock_guard lock(mu_);
  return opened_;
}

// Normalizes first, so aliases and spacing follow the binding grammar, then tries each
// '+'-separated token as a modifier before trying it as a key. For example, "Control+Shift+V"
// gives kControl, kShift and then V's key, in that order. One unknown token fails the whole chord,
// and the error names that token.
Result<std::vector<VirtualKey>> ChordKeys(std::string_view chord) {
  const std::string normalized = hotkey::NormalizeBinding(chord);
  if (normalized.empty()) return Fail(std::string("empty chord"));
  std::vector<VirtualKey> keys;
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const size_t plus = rest.find('+');
    const std::string_view token = rest.substr(0, plus);
    // Without a further '+', the token is the whole rest, and emptying rest ends the loop.
    rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
    if (const auto flag = hotkey::lookupMod(token)) {
      keys.push_back(*modifierKey(*flag));
    } else if (const auto key = hotkey::lookupKey(token)) {
      keys.push_back(*key);
    } else {
      return Fail(fmt::format("unknown key \"{}\"", token));
    }
  }
  return keys;
}

app::Ports Desk::Ports(std::string executablePath) {
  return app::PortsOn(*this, system, std::move(executablePath), "linux");
}

platform::WindowId Desk::AppWindow(const std::string& executablePath) {
  std::lock_guard lock(mu_);
  auto it = apps_.find(executablePath);
  // Opens a new process and window when none is recorded or the recorded one was closed, so a
  // closed application comes back under the same path.
  if (it == apps_.end() || !desktop.IsWindow(it->second)) {
    const platform::WindowId window = desktop.OpenWindow(desktop.StartProcess(executablePath));
    it = apps_.insert_or_assign(executablePath, window).first;
  }
  return it->second;
}

bool Desk::Focus(platform::WindowId window) {
  // A window that belongs to neither the shell nor the desktop gives false, and the focus does not
  // move.
  if (shell.Window(window)) return shell.UserFocus(window);
  if (!desktop.IsWindow(window)) return false;
  return shell.UserFocusElsewhere(window);
}

Result<> Desk::PressChord(std::string_view chord) {
  auto keys = ChordKeys(chord);
  if (!keys) return Fail(keys.error());
  for (const VirtualKey key : *keys) keyboard.Press(key);
  // Reverse release keeps the modifiers held across the main key: Control down, V down, V up,
  // Control up.
  for (auto it = keys->rbegin(); it != keys->rend(); ++it) keyboard.Release(*it);
  return {};
}

std::map<std::string, platform::WindowId> Desk::AppWindows() const {
  std::lock_guard lock(mu_);
  return apps_;
}

}  // namespace kv::devserver
