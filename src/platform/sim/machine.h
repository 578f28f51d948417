#pragma once
// One simulated machine: every in-memory port, wired to each other the way
// one desktop's are. The keyboard types into the desktop's foreground window
// and pastes from this clipboard, the shortcuts and the keyboard hook listen
// to this keyboard, and the shell's windows are windows of the program's own
// process on this desktop. The test harnesses and the devserver build on it
// and add what is theirs (the system port, the program, their own helpers).

#include "platform/sim/autostart.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/desktop.h"
#include "platform/sim/hotkeys.h"
#include "platform/sim/http.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/overlays.h"
#include "platform/sim/shell.h"

namespace kv::platform::sim {

class SimMachine {
 public:
  SimMachine() = default;
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  // Declared so that everything is built after, and goes before, what it uses.
  SimDesktop desktop;
  SimClipboard clipboard;
  SimKeyboard keyboard{desktop, clipboard};
  SimHotkeys hotkeys{keyboard};
  SimKeyboardHook keyboardHook{keyboard};
  SimOverlays overlays;
  SimAutostart autostart;
  SimHttpClient http;
  SimShell shell{&desktop};
};

}  // namespace kv::platform::sim
