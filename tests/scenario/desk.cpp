#include "scenario/desk.h"

#include <algorithm>
#include <future>

#include <gtest/gtest.h>

#include "platform/types.h"
#include "services/register.h"
#include "shell/app_events.h"

namespace kv::scenario {
namespace {

using namespace std::chrono_literals;

// The longest a page call may take on virtual time before the desk gives up
// on it: far beyond any paste (a few hundred milliseconds).
constexpr auto kCallDeadline = 30s;
constexpr auto kCallStep = 5ms;

}  // namespace

Desk::Desk()
    : hudOverlays(overlays, desktop, runner, [this](std::function<void()> fn) { shell.RunOnUIThreadAndWait(fn); }),
      coordinator(coordinator::Deps{.shell = shell,
                                    .events = bus,
                                    .runner = runner,
                                    .desktop = desktop,
                                    .focus = focus,
                                    .overlays = hudOverlays,
                                    .queue = queue,
                                    .watcher = watcher}),
      manager(runner, hotkeys, hook, [this] { coordinator.ToggleWindow(); }),
      editor(desktop.OpenWindow(desktop.StartProcess(std::string(kEditorPath)))) {
  shell::events::RegisterAppEvents(bus);
  bus.Subscribe([this](const std::string& name, const Json& payload) { shell.EmitToPages(name, payload); });

  auto opened = store::Store::Open(dir.path(), runner.clock());
  EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
  if (opened) store = std::move(*opened);
  coordinator.SetStore(store.get());

  // The hidden panel, as start-up creates it.
  EXPECT_NE(coordinator.CreatePanel(), nullptr);
  panel = shell.Windows().back().handle;

  // What the start-up service does.
  focus.SetOwnProcessId(desktop.OwnProcessId());
  capture.Install(watcher);
  manager.SetOnPasteQueueHead([this] { (void)queueService.PasteQueueHeadForKey(); });
  manager.SetOnPastePlain([this] { (void)clipService.PastePlainText(); });
  manager.SetOnPastePrevious([this] { (void)queueService.PastePrevious(); });
  manager.SetQueuePasteOK([this] { return queue.IsEnabled() && queue.Len() > 0; });
  EXPECT_TRUE(manager.EnsureStarted().has_value());
  EXPECT_TRUE(watcher.Start().has_value());
  clipboard.WaitUntilListening();

  services::RegisterServices(registry, clipService, queueService);
  shell.SetPageCallHandler(registry.PageCallHandlerOn(runner));

  desktop.SetForeground(editor);
}

Desk::~Desk() {
  manager.Stop();
  watcher.Stop();
  runner.Shutdown();
}

Result<Json> Desk::Call(std::string method, Json args) {
  std::future<Result<Json>> answer = shell.CallFromPage(std::move(method), std::move(args));
  runner.RunUntilIdle();
  for (auto waited = 0ms; answer.wait_for(0s) != std::future_status::ready; waited += kCallStep) {
    if (waited > kCallDeadline) return Fail(std::string("desk: the call did not finish"));
    runner.Advance(kCallStep);
  }
  shell.RunOnUIThreadAndWait([] {});  // focus events the call posted
  return answer.get();
}

Json Desk::Must(std::string method, Json args) {
  const std::string name = method;
  auto result = Call(std::move(method), std::move(args));
  EXPECT_TRUE(result.has_value()) << name << ": " << (result ? "" : result.error().message);
  return result ? *result : Json();
}

void Desk::Copy(std::string_view text) {
  clipboard.Copy(text);
  clipboard.WaitUntilHandled();  // the queue's own write back, too
  // People copy seconds apart, so entries get distinct times.
  Advance(1s);
}

void Desk::PressControlV() {
  keyboard.Press(platform::vk::kControl);
  keyboard.Press(platform::vk::kV);
  keyboard.Release(platform::vk::kV);
  keyboard.Release(platform::vk::kControl);
  Advance(1s);
}

void Desk::TogglePanel() {
  coordinator.ToggleWindow();
  Advance(16ms);  // "panel:shown"
}

void Desk::ClickEditor() {
  shell.UserFocusElsewhere(editor);
  Advance(200ms);  // past the focus-loss dismissal
}

// The clipboard listener is a real thread: virtual time moves in short steps,
// each waiting for the listener, so an update is never handled after a jump
// that a real listener could not lag behind (the own-write window is 400 ms).
void Desk::Advance(std::chrono::milliseconds d) {
  constexpr std::chrono::milliseconds kStep = 50ms;
  auto left = d;
  do {
    const auto step = std::min(left, kStep);
    runner.Advance(step);
    clipboard.WaitUntilHandled();
    left -= step;
  } while (left > 0ms);
  shell.RunOnUIThreadAndWait([] {});
}

std::vector<Json> Desk::Delivered(std::string_view event) const {
  std::vector<Json> payloads;
  for (const auto& e : shell.PageEvents()) {
    if (e.name == event) payloads.push_back(e.payload);
  }
  return payloads;
}

bool Desk::PanelVisible() const { return shell.Window(panel).value().visible; }

std::vector<std::string> Desk::ToastTexts() const {
  std::vector<std::string> texts;
  for (const auto& show : overlays.Toast().shows) texts.push_back(show.text);
  return texts;
}

std::vector<std::string> Desk::History() {
  std::vector<std::string> contents;
  const Json page = Must("ClipService.ListHistory", Args(0, 1000, ""));
  for (const Json& clip : page["list"]) {
    contents.push_back(clip["content"].get<std::string>());
  }
  return contents;
}

}  // namespace kv::scenario
