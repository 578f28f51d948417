/*
 * Checks that a SimMachine's parts share one desktop, keyboard and clipboard. A shell window
 * belongs to the desktop's own process, and its focus moves the desktop foreground. Control+V
 * typed on the machine keyboard pastes the machine clipboard into the foreground editor, and an
 * Alt+C hotkey fires its id. The installed hook sees all eight key events.
 */
#include "platform/sim/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::platform::sim {
namespace {

namespace mod = hotkey_mod;

// The ports of one machine see each other: a fault here means a harness
// built on it types, pastes or focuses on a desktop the program never sees.
TEST(SimMachineTest, ItsPortsShareOneDesktopKeyboardAndClipboard) {
  SimMachine m;
  const WindowId editor = m.desktop.OpenWindow(m.desktop.StartProcess("C:\\Tools\\Editor.exe"));

  shell::WindowOptions options;
  options.size = {300, 200};
  // Windows are created on the shell's UI thread; the last entry in Windows() is the one just
  // made.
  m.shell.RunOnUIThreadAndWait([&] { (void)m.shell.NewWindow(options); });
  const WindowId own = m.shell.Windows().back().handle;
  EXPECT_EQ(m.desktop.WindowProcess(own), m.desktop.OwnProcessId()) << "shell windows are the program's";
  ASSERT_TRUE(m.shell.UserFocus(own));
  EXPECT_EQ(m.desktop.ForegroundWindow(), own);

  // Moving focus to the editor makes it the paste target.
  ASSERT_TRUE(m.shell.UserFocusElsewhere(editor));
  m.clipboard.Copy("copied");
  std::vector<KeyEvent> hooked;
  ASSERT_TRUE(m.keyboardHook.Install({.onKey = [&](const KeyEvent& e) {
                                        hooked.push_back(e);
                                        return false;
                                      },
                                      .interest = [] { return HookInterest{}; },
                                      .onStopped = [] {}}));
  std::vector<HotkeyId> pressed;
  m.hotkeys.SetPressedHandler([&](HotkeyId id) { pressed.push_back(id); });
  const HotkeyChord chords[] = {{7, mod::kAlt, 'C'}};
  ASSERT_TRUE(m.hotkeys.Replace(chords));

  for (const VirtualKey key : {vk::kControl, vk::kV}) m.keyboard.Press(key);
  for (const VirtualKey key : {vk::kV, vk::kControl}) m.keyboard.Release(key);
  for (const VirtualKey key : {vk::kAlt, VirtualKey{'C'}}) m.keyboard.Press(key);
  for (const VirtualKey key : {VirtualKey{'C'}, vk::kAlt}) m.keyboard.Release(key);

  EXPECT_EQ(m.keyboard.TextOf(editor), "copied") << "Control+V pastes this clipboard into the foreground window";
  EXPECT_EQ(pressed, std::vector<HotkeyId>{7});
  EXPECT_EQ(hooked.size(), 8u) << "the hook sees every key of this keyboard";
  // Removes the hook while the vector its handler appends to is still in scope.
  m.keyboardHook.Remove();
}

}  // namespace
}  // namespace kv::platform::sim
