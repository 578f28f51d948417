#pragma once
// What a test sees of the WebView2 test runtime: the DLL that stands in for
// WebView2Loader.dll in a test's folder. Loading it by that name (as the host
// does) and asking for KvWebView2TestControl gives the one Control of the
// process. Every call belongs to the thread that created the environment.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::testing::webview2 {

// One controller and its web view, as the host left them.
struct ViewState {
  HWND parent = nullptr;
  bool closed = false;
  bool visible = false;
  bool suspended = false;
  RECT bounds{};
  int focusMoves = 0;       // MoveFocus(PROGRAMMATIC) calls
  int positionNotices = 0;  // NotifyParentWindowPositionChanged calls
  uint8_t backgroundAlpha = 255;
  std::wstring url;         // the document's address once navigated
  int loads = 0;            // completed navigations
  int servedStatus = 0;     // the host's answer to the document's request
  std::vector<std::wstring> posted;  // PostWebMessageAsJson, in order
};

enum class Stage { Environment, Controller };

class Control {
 public:
  // The next creation at `stage` completes with `result` (a failure code).
  virtual void FailNextCreation(Stage stage, HRESULT result) = 0;
  // Held controller creations complete only when released.
  virtual void HoldControllers(bool hold) = 0;
  // Ids of every controller made so far, open or closed, oldest first.
  virtual std::vector<int> Views() = 0;
  virtual std::optional<ViewState> View(int id) = 0;
  // The page of a view posts a message (chrome.webview.postMessage): the
  // host's WebMessageReceived handlers get it as JSON text.
  virtual bool PageMessage(int id, const std::wstring& json) = 0;
  // A process of a view ends (COREWEBVIEW2_PROCESS_FAILED_KIND); the
  // browser's end reaches every view of its environment, which is dead then.
  virtual bool FailProcess(int id, int kind) = 0;
  virtual int EnvironmentsCreated() = 0;
  // References held on the runtime's objects, by anyone.
  virtual long LiveReferences() = 0;
  // Calls the runtime does not implement, or made from the wrong thread.
  virtual std::vector<std::string> Faults() = 0;

 protected:
  ~Control() = default;
};

using ControlFn = Control* (*)();
inline constexpr char kControlExport[] = "KvWebView2TestControl";

}  // namespace kv::testing::webview2
