// kelvarine.exe: the program on Win32, with its pages in WebView2.
//
//   kelvarine.exe [--data-dir DIR]
//
// --data-dir replaces the per-user data directory (tests run several
// programs side by side). A portable copy (a file named "portable" beside
// the exe) keeps its data in data\ beside the exe. One program runs per user: a second start asks the
// first to show its settings window and ends. Without the WebView2 runtime
// the program says what to install and keeps capturing and running the tray.

#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.h"
#include "applog/applog.h"
#include "base/thread_task_runner.h"
#include "coordinator/coordinator.h"
#include "i18n/texts.h"
#include "platform/windows/autostart.h"
#include "platform/windows/clipboard.h"
#include "platform/windows/desktop.h"
#include "platform/windows/hotkeys.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/overlays.h"
#include "platform/windows/shell_win32.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/system.h"
#include "platform/windows/win_text.h"
#include "platform/windows/winhttp_client.h"
#include "store/data_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;
using namespace kv::platform::windows;

// The value of --data-dir; nothing without it. Other arguments are ignored.
std::optional<fs::path> dataDirFlag() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::optional<fs::path> dir;
  for (int i = 1; argv && i + 1 < argc; ++i) {
    if (std::wstring_view(argv[i]) == L"--data-dir") dir = fs::path(argv[++i]);
  }
  LocalFree(argv);
  return dir;
}

fs::path executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// A data directory other than the per-user one: --data-dir, else the
// folder "data" beside a portable copy's exe.
std::optional<fs::path> dataDirOverride(const fs::path& exe) {
  if (auto flag = dataDirFlag()) return flag;
  std::error_code ec;
  if (!exe.empty() && fs::is_regular_file(exe.parent_path() / L"portable", ec)) return exe.parent_path() / L"data";
  return std::nullopt;
}

// The box must not hold up the tray or the capture: it gets a thread of its own.
void tellRuntimeMissing(const std::string& text) {
  std::thread([message = Widen(text)] {
    MessageBoxW(nullptr, message.c_str(), L"Kelvarine", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  }).detach();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  auto single = SingleInstance::Acquire(instance);
  if (!single) {
    const bool signalled = SingleInstance::SignalFirst();
    applog::Log("Kelvarine is already running; {}", signalled ? "asked it to show its settings" : "it did not answer");
    return 0;
  }

  const fs::path exe = executablePath();
  app::Options options;
  if (const auto flag = dataDirOverride(exe)) {
    options.dataDir = [dir = *flag]() -> Result<fs::path> {
      std::error_code ec;
      fs::create_directories(dir, ec);
      if (ec) return Fail("data directory " + dir.string() + ": " + ec.message());
      return fs::absolute(dir);
    };
  }

  WinClipboard clipboard;
  WinDesktop desktop;
  WinKeyInput keys;
  WinHotkeys hotkeys;
  WinKeyboardHook keyboardHook;
  WinOverlays overlays;
  WinAutostart autostart;
  WinSystem system;
  WinHttpClient http;

  const auto dataDir = options.dataDir();
  Win32Shell shell(instance, dataDir ? (*dataDir / "WebView2").wstring() : std::wstring(), system);
  const Result<> web = shell.StartWebView();

  ThreadTaskRunner runner;
  auto app = app::BuildApp(app::Ports{.clipboard = clipboard,
                                      .desktop = desktop,
                                      .keys = keys,
                                      .hotkeys = hotkeys,
                                      .keyboardHook = keyboardHook,
                                      .overlays = overlays,
                                      .autostart = autostart,
                                      .system = system,
                                      .http = http,
                                      .executablePath = Narrow(exe.wstring()),
                                      .platformName = "windows"},
                           shell, runner, std::move(options));
  if (!web) {
    applog::Log("shell: WebView2 runtime not available, running without windows: {}", web.error().message);
  }
  // The runtime started but a page could not be made: the same advice.
  shell.OnPagesFailed([&] { tellRuntimeMissing(app->Coordinator().Text(i18n::Msg::WebViewRuntimeMissing)); });
  single->Listen([&shell] { shell.Reopened(); });
  // Told once started, when the stored interface language is known.
  return app->Run([&] {
    if (!web) tellRuntimeMissing(app->Coordinator().Text(i18n::Msg::WebViewRuntimeMissing));
  });
}
