#pragma once
// One page's end of the bridge above its PageChannel (the envelope of
// frontend/BRIDGE.md and the events held until the page is ready): routes
// the page's calls. Calls of the pseudo-services "Shell" and "Window" are
// answered at once for the page's own window; every other call goes to the
// services' handler, whose answer comes back from a worker task, is posted
// to the UI thread and dropped there when the bridge or the document that
// asked is gone.
//
// The UI thread owns the bridge: Receive, Emit and PageLoading run there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/system_port.h"
#include "shell/json.h"
#include "shell/page_channel.h"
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

  static std::shared_ptr<PageBridge> Create(Host host);

  // A message from the page, as JSON text; other calls go to `services`
  // ("Service.Method"), which may be empty. A message that is no call is
  // logged and ignored.
  void Receive(std::string_view message, const PageCallHandler& services);
  // Sends the event now, or holds it until the page is ready.
  void Emit(std::string_view name, const Json& payload) { channel_.Emit(name, payload); }
  // A new document is loading: events wait again, answers to the old one go.
  void PageLoading();

  bool Ready() const { return channel_.Ready(); }

  // "Shell" and "Window": the services the bridge answers itself.
  static bool AnswersItself(std::string_view service);

 private:
  explicit PageBridge(Host host);

  std::optional<Result<Json>> shellCall(const PageCall& call);

  Host host_;
  PageChannel channel_;
  uint64_t document_ = 0;  // counts PageLoading calls
};

}  // namespace kv::shell
