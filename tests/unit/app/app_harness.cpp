/*
 * Drives the whole program for tests. The constructor starts an editor process, opens its window
 * and gives it the foreground. Build assembles the program with options that point at the temp
 * directory and record shell warnings. Start runs it on its own thread until the started line
 * appears or Run returns. Advance, Copy and PressControlV move virtual time, then wait for the
 * clipboard watcher and a UI-thread round trip, so later checks see settled state. The destructor
 * quits a running program and joins its thread before dropping the App that the thread uses.
 */
#include "app_harness.h"

#include <gtest/gtest.h>

#include "app/sim_ports.h"
#include "coordinator/coordinator.h"
#include "platform/types.h"

namespace kv::app::testing {

using namespace std::chrono_literals;

AppHarness::AppHarness() : editor(desktop.OpenWindow(desktop.StartProcess(std::string(kEditorPath)))) {
  desktop.SetForeground(editor);
}

AppHarness::~AppHarness() {
  // Joinable only after Start. A program whose Run already returned is not asked to Quit. The join
  // must come before app_.reset(), because the thread calls app_->Run().
  if (running_.joinable()) {
    if (!exited_.load()) app_->Quit();
    running_.join();
  }
  app_.reset();
}

void AppHarness::Seed(const std::function<void(store::Store&)>& write, const Clock& clock) {
  auto opened = store::Store::Open(dir.path(), clock);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  write(**opened);
}

void AppHarness::Build(const std::function<void(Options&)>& adjust) {
  Options options;
  // Both the data directory and the log path sit in the harness's fresh temp directory. setUpLog
  // only returns the path; it creates nothing.
  options.dataDir = [this]() -> Result<std::filesystem::path> { return dir.path(); };
  options.setUpLog = [](const std::filesystem::path& d) -> Result<std::filesystem::path> {
    return d / "kelvarine.log";
  };
  // Called from the program's threads, hence the lock shared with ShellWarnings.
  options.shellLog = [this](std::string_view line) {
    std::lock_guard lock(warningsMu_);
    warnings_.emplace_back(line);
  };
  // The watchdog's process ending becomes a test failure instead of ending the test binary.
  options.endProcess = [](int status) { ADD_FAILURE() << "the quit watchdog ended the program with " << status; };
  if (adjust) adjust(options);
  app_ = BuildApp(PortsOn(*this, system, std::string(kProgramPath), "windows"), shell, runner, std::move(options));
}

void AppHarness::Start() {
  if (!app_) Build();
  running_ = std::thread([this] {
    // The status is stored before exited_, so a reader that sees exited_ true also finds the
    // status. Notify wakes WaitUntil, so a Run that fails at start-up also ends the wait below.
    exitStatus_.store(app_->Run());
    exited_.store(true);
    log.Notify();
  });
  ASSERT_TRUE(log.WaitUntil([this] { return exited_.load() || log.Has("Kelvarine started"); }));
  // The started hook logs its first line before it starts the usage tasks; one
  // round trip through the UI thread, where the hook runs, lets it finish.
  (void)shell.RunOnUIThreadAndWait([] {});
  runner.RunUntilIdle();
  clipboard.WaitUntilHandled();
}

int AppHarness::WaitForExit() {
  if (running_.joinable()) running_.join();
  return exitStatus_.load();
}

void AppHarness::Advance(std::chrono::milliseconds d) {
  runner.Advance(d);
  clipboard.WaitUntilHandled();
  shell.RunOnUIThreadAndWait([] {});
}

void AppHarness::Copy(std::string_view text) {
  // The watcher's listener comes up on a thread of its own after start-up; a
  // copy made before it listens would only be seen at the next change.
  clipboard.WaitUntilListening();
  clipboard.Copy(text);
  clipboard.WaitUntilHandled();
  Advance(1s);
}

void AppHarness::PressControlV() {
  keyboard.Press(platform::vk::kControl);
  keyboard.Press(platform::vk::kV);
  keyboard.Release(platform::vk::kV);
  keyboard.Release(platform::vk::kControl);
  Advance(1s);
}

store::Store* AppHarness::Store() { return app_->Coordinator().GetStore(); }

std::vector<std::string> AppHarness::History() {
  std::vector<std::string> contents;
  auto clips = Store()->ListHistory(0, 1000, "");
  EXPECT_TRUE(clips.has_value());
  if (clips) {
    for (const auto& clip : *clips) contents.push_back(clip.Content);
  }
  return contents;
}

std::vector<std::string> AppHarness::ShellWarnings() const {
  std::lock_guard lock(warningsMu_);
  return warnings_;
}

platform::sim::SimWindowState AppHarness::Panel() const {
  for (const auto& w : shell.Windows()) {
    // The panel is the window whose URL is "/". With none, the test fails and a default state
    // comes back.
    if (w.options.url == "/") return w;
  }
  ADD_FAILURE() << "no panel window";
  return {};
}

}  // namespace kv::app::testing
