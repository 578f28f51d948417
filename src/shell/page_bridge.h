#pragma once
// One page's end of the bridge, the part every desktop web view shares (the
// WebKitGTK and the WebView2 shells). It reads the page's messages, answers
// them and sends events, in the envelope of frontend/BRIDGE.md:
//
//   page -> native  {"type":"call","id":7,"service":"ClipService","method":"ListHistory","args":[0,30,""]}
//   native -> page  {"type":"result","id":7,"result":...} | {"type":"result","id":7,"error":"text"}
//                   {"type":"event","name":"queue:changed","data":...}
//
// Calls of the pseudo-services "Shell" and "Window" are answered by the
// desktop shell for the page's own window; every other call goes to the
// services' handler, which answers on a worker task.
//
// A page subscribes to events only once its first render is done, so events
// sent earlier would be lost: they wait here until the page's first call, and
// again whenever a new document starts loading.
//
// The UI thread owns the bridge: Receive, Emit and PageLoading run there.
// Answers from worker tasks are posted back to it and dropped when the
// bridge or the document that asked is gone.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/system_port.h"
#include "shell/json.h"
#include "shell/shell_port.h"

namespace kv::shell {

// What the page's window can be asked to do by the "Window" calls.
class PageWindow {
 public:
  virtual ~PageWindow() = default;

  virtual Result<> SetBackgroundColour(Rgba colour) = 0;
  virtual Result<> Minimise() = 0;
  virtual Result<> ToggleMaximise() = 0;
  virtual bool IsMaximised() const = 0;
  virtual Result<> ClosePage() = 0;  // asks the closing hook, as the close box does
};

class PageBridge : public std::enable_shared_from_this<PageBridge> {
 public:
  struct Host {
    // Sends one message, as JSON text, to the page. UI thread.
    std::function<void(std::string message)> send;
    // Runs fn on the UI thread soon; callable from any thread. Dropping fn is
    // fine once the loop has ended.
    std::function<void(std::function<void()> fn)> post;
    // The page's window and the system, for the pseudo-services.
    PageWindow* window = nullptr;
    platform::SystemPort* system = nullptr;
    std::string platformName;  // Shell.Platform: "windows", "linux"
  };

  // Events kept for a page that is not ready; the oldest go first.
  static constexpr size_t kMaxQueuedEvents = 256;

  static std::shared_ptr<PageBridge> Create(Host host);

  // A message from the page, as JSON text; other calls go to `services`
  // ("Service.Method"), which may be empty. Malformed messages are logged and
  // ignored; a call always gets exactly one answer.
  void Receive(std::string_view message, const PageCallHandler& services);
  // Sends the event now, or keeps it until the page is ready.
  void Emit(std::string_view name, const Json& payload);
  // A new document is loading: events wait again, answers to the old one go.
  void PageLoading();

  bool Ready() const { return ready_; }

 private:
  explicit PageBridge(Host host) : host_(std::move(host)) {}

  void answer(int64_t id, const Result<Json>& result);
  std::optional<Result<Json>> shellCall(std::string_view service, std::string_view method, const Json& args);

  Host host_;
  bool ready_ = false;
  uint64_t document_ = 0;  // counts PageLoading calls
  std::deque<std::string> queued_;  // events as JSON text
  bool droppedLogged_ = false;
};

}  // namespace kv::shell
