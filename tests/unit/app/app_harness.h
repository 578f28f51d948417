#pragma once
// The whole program built by BuildApp on the simulated desktop and shell, on
// virtual time, with a real database in a fresh directory. Run goes on a
// thread of its own, as the shell's loop owns the thread that runs it; an
// editor of another program has the foreground.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../../support/log_capture.h"
#include "../../support/temp_dir.h"
#include "app/app.h"
#include "base/manual_task_runner.h"
#include "platform/sim/machine.h"
#include "platform/system_port.h"
#include "store/store.h"

namespace kv::app::testing {

inline constexpr std::string_view kEditorPath = "C:\\Tools\\Editor.exe";
inline constexpr std::string_view kProgramPath = "C:\\Program Files\\Kelvarine\\Kelvarine.exe";
inline constexpr std::string_view kSystemDescription = "Windows 11 (10.0 build 22631)";

class RecordingSystem final : public platform::SystemPort {
 public:
  std::string Description() override { return std::string(kSystemDescription); }
  Result<> OpenURL(std::string_view) override { return {}; }
};

class AppHarness : public platform::sim::SimMachine {
 public:
  AppHarness();
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  // Writes to the database before the program opens it; rows get the
  // clock's time.
  void Seed(const std::function<void(store::Store&)>& write, const Clock& clock);
  void Seed(const std::function<void(store::Store&)>& write) { Seed(write, runner.clock()); }
  // BuildApp with the harness's ports and directory; `adjust` may change the options.
  void Build(const std::function<void(Options&)>& adjust = {});
  // Build (unless built) and Run on a thread; returns once the program has
  // started or Run has returned, with the tasks it started settled.
  void Start();
  // Waits for Run to return; its exit status.
  int WaitForExit();
  bool Exited() const { return exited_.load(); }

  // Lets virtual time pass, with everything due on the way.
  void Advance(std::chrono::milliseconds d);
  // The editor copies the text; returns once it has been dealt with.
  void Copy(std::string_view text);
  // Control+V on the physical keyboard, then time for what it started.
  void PressControlV();

  App& Program() { return *app_; }
  store::Store* Store();
  // History contents, newest first.
  std::vector<std::string> History();
  std::vector<std::string> ShellWarnings() const;
  platform::sim::SimWindowState Panel() const;

  testsupport::LogCapture log;
  testsupport::TempDir dir;
  ManualTaskRunner runner;
  RecordingSystem system;
  const platform::WindowId editor;

 private:
  mutable std::mutex warningsMu_;
  std::vector<std::string> warnings_;
  std::unique_ptr<App> app_;
  std::thread running_;
  std::atomic<bool> exited_{false};
  std::atomic<int> exitStatus_{-1};
};

}  // namespace kv::app::testing
