/*
 * Tests FocusMemory against a simulated desktop. RememberFrontmost records the foreground window
 * only when another process owns it, and RestoreFrontmost activates that window again. Each test
 * builds a fresh Scene, puts a window in front, remembers, changes the foreground and then checks
 * three things: the return value, the activation requests the desktop received, and the final
 * foreground window.
 */
#include "focus/focus_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/desktop.h"

namespace kv::focus {
namespace {

using platform::WindowId;

// An editor and a browser of other programs; the panel and the settings
// window of this one.
struct Scene {
  // The own process id has to be set before any RememberFrontmost, or the panel and settings
  // windows would not be told apart from foreign ones.
  Scene() { memory.SetOwnProcessId(desktop.OwnProcessId()); }

  platform::sim::SimDesktop desktop;
  // Declared after desktop so that the desktop it refers to is already constructed.
  FocusMemory memory{desktop};
  const WindowId editor = desktop.OpenWindow(desktop.StartProcess("C:\\Tools\\editor.exe"));
  const WindowId browser = desktop.OpenWindow(desktop.StartProcess("C:\\Tools\\browser.exe"));
  const WindowId panel = desktop.OpenWindow(desktop.OwnProcessId());
  const WindowId settings = desktop.OpenWindow(desktop.OwnProcessId());
};

TEST(FocusMemoryTest, RestoresTheRememberedWindowUnlessAnotherProgramHasTheForeground) {
  // None stands for an empty foreground and maps to WindowId{0} below.
  enum class Front { None, Editor, Browser, Panel };
  const struct {
    const char* name;
    Front before;  // when restoring
    bool closeEditor;
    bool refuse;
    bool want;
    bool activates;
    Front after;
  } cases[] = {
      {"panel in front", Front::Panel, false, false, true, true, Front::Editor},
      {"nothing in front", Front::None, false, false, true, true, Front::Editor},
      {"another program in front keeps it", Front::Browser, false, false, true, false, Front::Browser},
      {"another program in front, editor closed", Front::Browser, true, false, true, false, Front::Browser},
      {"remembered window closed", Front::Panel, true, false, false, false, Front::Panel},
      {"activation refused", Front::Panel, false, true, false, true, Front::Panel},
  };
  for (const auto& c : cases) {
    Scene s;
    const auto window = [&](Front f) {
      switch (f) {
        case Front::Editor: return s.editor;
        case Front::Browser: return s.browser;
        case Front::Panel: return s.panel;
        case Front::None: break;
      }
      return WindowId{0};
    };
    // Every case first remembers the editor, then changes the scene before restoring.
    s.desktop.SetForeground(s.editor);
    s.memory.RememberFrontmost();
    s.desktop.SetForeground(window(c.before));
    if (c.closeEditor) s.desktop.CloseWindow(s.editor);
    s.desktop.RefuseActivation(c.refuse);

    EXPECT_EQ(s.memory.RestoreFrontmost(), c.want) << c.name;
    // Activations records each request, even a refused one, so "activation refused" lists the
    // editor while the panel stays in front and the restore reports false.
    EXPECT_EQ(s.desktop.Activations(), c.activates ? std::vector<WindowId>{s.editor} : std::vector<WindowId>{})
        << c.name;
    EXPECT_EQ(s.desktop.ForegroundWindow(), window(c.after)) << c.name;
  }
}

TEST(FocusMemoryTest, NothingRememberedMeansNothingToRestore) {
  Scene s;
  s.desktop.SetForeground(s.panel);
  EXPECT_FALSE(s.memory.RestoreFrontmost());
  EXPECT_TRUE(s.desktop.Activations().empty());
}

TEST(FocusMemoryTest, OwnWindowsAndOwnerlessOnesAreNeverRemembered) {
  Scene s;
  s.desktop.SetForeground(s.editor);
  s.memory.RememberFrontmost();
  // Neither this program's windows, a window of process 0 nor id 0 replace the remembered editor.
  for (const WindowId w : {s.panel, s.settings, s.desktop.OpenWindow(0), WindowId{0}}) {
    s.desktop.SetForeground(w);
    s.memory.RememberFrontmost();
  }
  s.desktop.SetForeground(s.panel);
  EXPECT_TRUE(s.memory.RestoreFrontmost());
  EXPECT_EQ(s.desktop.Activations(), std::vector<WindowId>{s.editor});
}

// Only the newest foreign window is kept, so the restore brings back the browser.
TEST(FocusMemoryTest, EachRememberReplacesTheLastForeignWindow) {
  Scene s;
  s.desktop.SetForeground(s.editor);
  s.memory.RememberFrontmost();
  s.desktop.SetForeground(s.browser);
  s.memory.RememberFrontmost();
  s.desktop.SetForeground(s.panel);
  EXPECT_TRUE(s.memory.RestoreFrontmost());
  EXPECT_EQ(s.desktop.ForegroundWindow(), s.browser);
}

}  // namespace
}  // namespace kv::focus
