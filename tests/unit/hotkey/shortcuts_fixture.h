#pragma once
// Desk: a shortcut manager wired to the simulated desktop: keyboard, hotkey system
// and keyboard hook, on virtual time. The actions count how often they ran;
// call Settle() before reading them (they run as tasks).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "../../support/log_capture.h"
#include "base/manual_task_runner.h"
#include "hotkey/hook.h"
#include "hotkey/manager.h"
#include "platform/sim/desktop.h"
#include "platform/sim/hotkeys.h"
#include "platform/sim/keyboard.h"

namespace kv::hotkey::testing {

using platform::VirtualKey;
using platform::WindowId;
namespace vk = platform::vk;

// Only the text matters to the keyboard.
class TextClipboard final : public platform::ClipboardPort {
 public:
  Result<> Init() override { return {}; }
  uint32_t SequenceNumber() override { return 0; }
  bool HasPrivacyMarker() override { return false; }
  std::string ReadText() override { return "clip"; }
  void WriteText(std::string_view) override {}
  bool RunListener(std::stop_token, const std::function<void()>&) override { return false; }
};

class Desk {
 public:
  Desk() {
    desktop.SetForeground(editor);
    manager.SetOnPasteQueueHead([this] { ++queuePastes; });
    manager.SetOnPastePlain([this] { ++plainPastes; });
    manager.SetOnPastePrevious([this] { ++previousPastes; });
    manager.SetQueuePasteOK([this] { return queueOn.load(); });
  }
  ~Desk() { runner.Shutdown(); }
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  // Lets every started task run to its end.
  void Settle() { runner.RunUntilIdle(); }

  void Tap(VirtualKey key) {
    keyboard.Press(key);
    keyboard.Release(key);
  }

  // Holds the modifiers, taps the key, lets go in reverse order.
  void Chord(const std::vector<VirtualKey>& held, VirtualKey key) {
    for (const VirtualKey k : held) keyboard.Press(k);
    Tap(key);
    for (auto it = held.rbegin(); it != held.rend(); ++it) keyboard.Release(*it);
  }

  std::vector<std::string> EditorChords() const { return keyboard.ChordsReceived(editor); }

  testsupport::LogCapture log;
  ManualTaskRunner runner;
  platform::sim::SimDesktop desktop;
  TextClipboard clipboard;
  platform::sim::SimKeyboard keyboard{desktop, clipboard};
  platform::sim::SimHotkeys hotkeys{keyboard};
  platform::sim::SimKeyboardHook hookPort{keyboard};
  KeyboardHook hook{hookPort};

  std::atomic<int> toggles{0};
  std::atomic<int> queuePastes{0};
  std::atomic<int> plainPastes{0};
  std::atomic<int> previousPastes{0};
  std::atomic<bool> queueOn{false};

  Manager manager{runner, hotkeys, hook, [this] { ++toggles; }};
  const WindowId editor = desktop.OpenWindow(desktop.StartProcess("C:\\Tools\\editor.exe"));
};

class ShortcutsTest : public ::testing::Test, public Desk {};

}  // namespace kv::hotkey::testing
