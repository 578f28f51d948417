/*
 * Routes each page message. PageChannel parses it, and the Shell and Window pseudo-services are
 * answered synchronously here. Anything else goes to the services handler with a callback that
 * posts the result to the UI thread. That callback holds a weak pointer and the document counter
 * as it was at the time of the call, so an answer is dropped if the bridge is gone or PageLoading
 * ran meanwhile.
 */
#include "shell/page_bridge.h"

#include <utility>

#include <fmt/format.h>

#include "applog/applog.h"

namespace kv::shell {
namespace {

std::optional<uint8_t> channel(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  const int64_t n = value.get<int64_t>();
  // Non-integers and values outside 0 to 255 are refused rather than clamped.
  if (n < 0 || n > 255) return std::nullopt;
  return static_cast<uint8_t>(n);
}

Result<Json> done(const Result<>& result) {
  if (!result) return Fail(result.error());
  return Json(nullptr);
}

Result<Json> windowCall(PageWindow& window, std::string_view method, const Json& args) {
  if (method == "SetBackgroundColour") {
    if (args.size() != 4) return Fail(std::string("Window.SetBackgroundColour: expected r, g, b, a"));
    const auto r = channel(args[0]), g = channel(args[1]), b = channel(args[2]), a = channel(args[3]);
    if (!r || !g || !b || !a) return Fail(std::string("Window.SetBackgroundColour: components are 0-255"));
    return done(window.SetBackgroundColour({*r, *g, *b, *a}));
  }
  if (method == "Minimise") return done(window.Minimise());
  if (method == "ToggleMaximise") return done(window.ToggleMaximise());
  if (method == "IsMaximised") return Json(window.IsMaximised());
  if (method == "Close") return done(window.ClosePage());
  return Fail(fmt::format("unknown method \"Window.{}\"", method));
}

}  // namespace

// The constructor is private, so every bridge lives in a shared_ptr, which weak_from_this in
// Receive needs.
std::shared_ptr<PageBridge> PageBridge::Create(Host host) {
  return std::shared_ptr<PageBridge>(new PageBridge(std::move(host)));
}

PageBridge::PageBridge(Host host)
    : host_(std::move(host)), channel_([send = host_.send](std::string message) { send(std::move(message)); }) {}

void PageBridge::Receive(std::string_view message, const PageCallHandler& services) {
  auto call = channel_.Read(message);
  if (!call) {
    applog::Log("{}", call.error().message);
    return;
  }
  // A value means the call was Shell or Window and is already settled here, success or error;
  // nullopt means some other service.
  if (auto own = shellCall(*call)) {
    channel_.Answer(call->id, *own);
    return;
  }
  // Without a handler the page still gets an error answer, so its call does not wait for ever.
  if (!services) {
    channel_.Answer(call->id, Fail(std::string("bridge: no services")));
    return;
  }
  services(call->service + "." + call->method, std::move(call->args),
           [weak = weak_from_this(), post = host_.post, document = document_, id = call->id](Result<Json> result) {
             post([weak, document, id, result = std::move(result)] {
               const auto self = weak.lock();
               if (self && self->document_ == document) self->channel_.Answer(id, result);
             });
           });
}

void PageBridge::PageLoading() {
  channel_.Reset();
  // Bumping the counter makes every answer callback captured before this point drop its result.
  ++document_;
}

bool PageBridge::AnswersItself(std::string_view service) { return service == "Shell" || service == "Window"; }

std::optional<Result<Json>> PageBridge::shellCall(const PageCall& call) {
  if (call.service == "Shell") {
    if (call.method == "Platform") return Json(host_.platformName);
    if (call.method == "OpenURL") {
      if (call.args.size() != 1 || !call.args[0].is_string()) {
        return Fail(std::string("Shell.OpenURL: expected one URL"));
      }
      if (!host_.system) return Fail(std::string("Shell.OpenURL: no browser"));
      return done(host_.system->OpenURL(call.args[0].get<std::string>()));
    }
    return Fail(fmt::format("unknown method \"Shell.{}\"", call.method));
  }
  if (call.service == "Window") {
    if (!host_.window) return Fail(std::string("window not ready"));
    return windowCall(*host_.window, call.method, call.args);
  }
  return std::nullopt;
}

}  // namespace kv::shell
