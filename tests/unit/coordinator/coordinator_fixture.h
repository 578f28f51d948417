#pragma once
// A coordinator on the simulated desktop and shell, on virtual time. The
// desktop has an editor in front; the panel is created as start-up creates it
// (hidden, closing only hides it, focus loss dismisses it). Every window and
// tray call the coordinator makes must happen on the UI thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../../support/temp_dir.h"
#include "../hud/print.h"
#include "base/manual_task_runner.h"
#include "clipwatcher/watcher.h"
#include "coordinator/coordinator.h"
#include "focus/focus_memory.h"
#include "hud/overlays.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/desktop.h"
#include "platform/sim/overlays.h"
#include "platform/sim/shell.h"
#include "queue/queue.h"
#include "shell/app_events.h"
#include "shell/event_bus.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::coordinator::testing {

using namespace std::chrono_literals;
using platform::WindowId;
using platform::sim::SimWindowState;

class CoordinatorTest : public ::testing::Test {
 protected:
  CoordinatorTest() {
    shell::events::RegisterAppEvents(bus);
    bus.Subscribe([this](const std::string& name, const shell::Json& payload) { sim.EmitToPages(name, payload); });
    focus.SetOwnProcessId(desktop.OwnProcessId());
    desktop.SetForeground(editor);
  }

  void TearDown() override {
    Flush();
    runner.Shutdown();
    EXPECT_THAT(sim.OffUiThreadCalls(), ::testing::IsEmpty());
  }

  // --- Scene ---

  void OpenPanel() {
    ASSERT_NE(coordinator.CreatePanel(), nullptr);
    panel = sim.Windows().back().handle;
  }

  // A panel that was toggled up: visible, focused, "panel:shown" true sent.
  void ShowPanel() {
    coordinator.ToggleWindow();
    Advance(16ms);
  }

  // Lets the focus events that window calls posted run.
  void Flush() { sim.RunOnUIThreadAndWait([] {}); }

  void Advance(std::chrono::milliseconds d) {
    runner.Advance(d);
    Flush();
  }

  // --- Reading back ---

  SimWindowState Panel() const { return sim.Window(panel).value(); }

  Point TopLeft(WindowId window) {
    const Rect r = desktop.WindowRect(window).value_or(Rect{});
    return {r.left, r.top};
  }

  std::vector<shell::Json> Delivered(std::string_view name) const {
    std::vector<shell::Json> payloads;
    for (const auto& e : sim.PageEvents()) {
      if (e.name == name) payloads.push_back(e.payload);
    }
    return payloads;
  }

  std::vector<shell::Json> PanelShown() const { return Delivered(shell::events::kPanelShown); }

  // --- The program ---

  ManualTaskRunner runner;
  platform::sim::SimDesktop desktop;
  platform::sim::SimShell sim{&desktop};
  shell::EventBus bus;
  platform::sim::SimOverlays overlayPort;
  hud::Overlays overlays{overlayPort, desktop, runner,
                         [this](std::function<void()> fn) { sim.RunOnUIThreadAndWait(std::move(fn)); }};
  focus::FocusMemory focus{desktop};
  queue::Queue queue;
  platform::sim::SimClipboard clipboard;
  clipwatcher::Watcher watcher{clipboard, runner};
  Coordinator coordinator{Deps{.shell = sim,
                               .events = bus,
                               .runner = runner,
                               .desktop = desktop,
                               .focus = focus,
                               .overlays = overlays,
                               .queue = queue,
                               .watcher = watcher}};

  const WindowId editor = desktop.OpenWindow(desktop.StartProcess("C:\\Tools\\editor.exe"));
  WindowId panel = 0;
};

// With a real database in a fresh directory.
class StoredCoordinatorTest : public CoordinatorTest {
 protected:
  StoredCoordinatorTest() {
    auto opened = store::Store::Open(dir.path(), runner.clock());
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
    if (opened) store = std::move(*opened);
    coordinator.SetStore(store.get());
  }

  std::optional<std::string> Stored(const char* key) {
    auto read = store->GetStringSetting(key, "<missing>");
    if (read.error || read.value == "<missing>") return std::nullopt;
    return read.value;
  }

  testsupport::TempDir dir;
  std::unique_ptr<store::Store> store;
};

}  // namespace kv::coordinator::testing
