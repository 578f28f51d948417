#pragma once
// The program as start-up wires it, on the simulated desktop and virtual
// time: a real database in a fresh directory, the clipboard watcher with the
// capture policy, the coordinator with its hidden panel, the shortcut manager
// with its keyboard hook, and the services bound in a registry that answers
// the pages' calls. An editor of another program has the foreground.
//
// Tests act as the user (copy in the editor, press keys, click) and as the
// front end (Call: "Service.Method" with JSON arguments, as the page sends).

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/manual_task_runner.h"
#include "clipwatcher/watcher.h"
#include "coordinator/coordinator.h"
#include "focus/focus_memory.h"
#include "hotkey/hook.h"
#include "hotkey/manager.h"
#include "hud/overlays.h"
#include "platform/sim/machine.h"
#include "queue/queue.h"
#include "services/capture.h"
#include "services/clip_service.h"
#include "services/paste_sequence.h"
#include "services/queue_service.h"
#include "shell/event_bus.h"
#include "shell/json.h"
#include "shell/service_registry.h"
#include "store/store.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kv::scenario {

using platform::WindowId;
using shell::Json;

using testsupport::LogCapture;
using testsupport::TempDir;

// The page's call arguments: Args(42, true) is [42, true].
template <typename... T>
Json Args(T&&... values) {
  Json args = Json::array();
  (args.push_back(Json(std::forward<T>(values))), ...);
  return args;
}

inline constexpr std::string_view kEditorPath = "C:\\Tools\\Editor.exe";

class Desk : public platform::sim::SimMachine {
 public:
  Desk();
  ~Desk();
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  // --- The front end ---

  // Calls "Service.Method" as the page does and lets virtual time run until
  // the answer is in (the pastes sleep on it).
  Result<Json> Call(std::string method, Json args = Json::array());
  // A call that must succeed; its result.
  Json Must(std::string method, Json args = Json::array());

  // --- The user ---

  // Copies in whatever application is in front; returns once the watcher,
  // the capture policy and the queue have dealt with it, a second later.
  void Copy(std::string_view text);
  // Control+V on the physical keyboard, then time for what it started.
  void PressControlV();
  // The panel shortcut: shows the panel over the foreground window.
  void TogglePanel();
  // Clicks into the editor: it takes the foreground and the panel loses the focus.
  void ClickEditor();
  // Lets virtual time pass, with everything due on the way.
  void Advance(std::chrono::milliseconds d);

  // --- What happened ---

  std::vector<Json> Delivered(std::string_view event) const;
  std::string EditorText() const { return keyboard.TextOf(editor); }
  std::vector<std::string> EditorChords() const { return keyboard.ChordsReceived(editor); }
  bool PanelVisible() const;
  std::vector<std::string> ToastTexts() const;
  // History contents as the page lists them, newest first.
  std::vector<std::string> History();

  LogCapture log;
  TempDir dir;
  ManualTaskRunner runner;
  hotkey::KeyboardHook hook{keyboardHook};
  shell::EventBus bus;
  focus::FocusMemory focus{desktop};
  hud::Overlays hudOverlays;
  queue::Queue queue;
  clipwatcher::Watcher watcher{clipboard, runner};
  coordinator::Coordinator coordinator;
  std::unique_ptr<store::Store> store;
  services::PasteSequence paste{coordinator, focus, keyboard, hook};
  services::QueueService queueService{coordinator, paste};
  services::ClipService clipService{coordinator, paste};
  services::CapturePolicy capture{coordinator, queueService, desktop};
  hotkey::Manager manager;
  shell::ServiceRegistry registry;

  const WindowId editor;
  WindowId panel = 0;
};

}  // namespace kv::scenario
