#include "platform/sim/keyboard.h"

#include <array>
#include <cstdio>

namespace kv::platform::sim {
namespace {

constexpr VirtualKey kWin = vk::kLeftWin;

VirtualKey canonical(VirtualKey key) {
  switch (key) {
    case vk::kLeftShift:
    case vk::kRightShift:
      return vk::kShift;
    case vk::kLeftControl:
    case vk::kRightControl:
      return vk::kControl;
    case vk::kLeftAlt:
    case vk::kRightAlt:
      return vk::kAlt;
    case vk::kRightWin:
      return kWin;
    default:
      return key;
  }
}

struct Modifier {
  VirtualKey key;
  const char* name;
};

// In the order chords are written.
constexpr std::array<Modifier, 4> kModifiers{{
    {vk::kControl, "Control"},
    {vk::kAlt, "Alt"},
    {vk::kShift, "Shift"},
    {kWin, "Win"},
}};

bool isModifier(VirtualKey key) {
  for (const Modifier& m : kModifiers) {
    if (m.key == key) return true;
  }
  return false;
}

std::string keyName(VirtualKey key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(key));
  return hex;
}

std::string chordText(const std::set<VirtualKey>& down, VirtualKey key) {
  std::string out;
  for (const Modifier& m : kModifiers) {
    if (down.contains(m.key)) {
      out += m.name;
      out += '+';
    }
  }
  return out + keyName(key);
}

}  // namespace

SimKeyboard::SimKeyboard(SimDesktop& desktop, ClipboardPort& clipboard) : desktop_(desktop), clipboard_(clipboard) {}

void SimKeyboard::Press(VirtualKey key) { process({key, false, false}); }

void SimKeyboard::Release(VirtualKey key) { process({key, true, false}); }

void SimKeyboard::FailInjected(VirtualKey key, bool keyUp, std::string error) {
  std::lock_guard lock(mu_);
  if (error.empty()) {
    failures_.erase({key, keyUp});
  } else {
    failures_[{key, keyUp}] = std::move(error);
  }
}

std::vector<KeyEvent> SimKeyboard::Events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<std::string> SimKeyboard::ChordsReceived(WindowId window) const {
  std::lock_guard lock(mu_);
  const auto it = received_.find(window);
  return it == received_.end() ? std::vector<std::string>{} : it->second.chords;
}

std::string SimKeyboard::TextOf(WindowId window) const {
  std::lock_guard lock(mu_);
  const auto it = received_.find(window);
  return it == received_.end() ? std::string{} : it->second.text;
}

Result<> SimKeyboard::SendKey(VirtualKey key, bool keyUp) {
  {
    std::lock_guard lock(mu_);
    if (const auto it = failures_.find({key, keyUp}); it != failures_.end()) return Fail(it->second);
  }
  process({key, keyUp, true});
  return {};
}

void SimKeyboard::ReleaseKey(VirtualKey key) {
  {
    std::lock_guard lock(mu_);
    if (failures_.contains({key, true})) return;
  }
  process({key, true, true});
}

bool SimKeyboard::IsKeyDown(VirtualKey key) {
  std::lock_guard lock(mu_);
  return down_.contains(canonical(key));
}

// The desktop and the clipboard are asked without the lock held.
void SimKeyboard::process(const KeyEvent& event) {
  const WindowId target = desktop_.ForegroundWindow();
  const VirtualKey key = canonical(event.key);
  bool pastes = false;
  {
    std::lock_guard lock(mu_);
    events_.push_back(event);
    if (event.keyUp) {
      down_.erase(key);
      return;
    }
    down_.insert(key);
    if (isModifier(key) || target == 0) return;
    received_[target].chords.push_back(chordText(down_, key));
    pastes = key == vk::kV && down_.contains(vk::kControl) && !down_.contains(vk::kAlt) &&
             !down_.contains(vk::kShift) && !down_.contains(kWin);
  }
  if (!pastes) return;
  const std::string text = clipboard_.ReadText();
  std::lock_guard lock(mu_);
  received_[target].text += text;
}

}  // namespace kv::platform::sim
