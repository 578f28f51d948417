#include "shell/page_bridge.h"

#include <utility>

#include <fmt/format.h>

#include "applog/applog.h"

namespace kv::shell {
namespace {

std::optional<uint8_t> channel(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  const int64_t n = value.get<int64_t>();
  if (n < 0 || n > 255) return std::nullopt;
  return static_cast<uint8_t>(n);
}

std::string dump(const Json& msg) { return msg.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string eventMessage(std::string_view name, const Json& payload) {
  return dump(Json{{"type", "event"}, {"name", name}, {"data", payload}});
}

Result<Json> done(const Result<>& result) {
  if (!result) return Fail(result.error());
  return Json(nullptr);
}

Result<Json> windowCall(PageWindow& window, std::string_view method, const Json& args) {
  if (method == "SetBackgroundColour") {
    if (args.size() != 4) return Fail(std::string("Window.SetBackgroundColour: expected red, green, blue, alpha"));
    const auto r = channel(args[0]), g = channel(args[1]), b = channel(args[2]), a = channel(args[3]);
    if (!r || !g || !b || !a) return Fail(std::string("Window.SetBackgroundColour: values must be 0-255"));
    return done(window.SetBackgroundColour({*r, *g, *b, *a}));
  }
  if (method == "Minimise") return done(window.Minimise());
  if (method == "ToggleMaximise") return done(window.ToggleMaximise());
  if (method == "IsMaximised") return Json(window.IsMaximised());
  if (method == "Close") return done(window.ClosePage());
  return Fail(fmt::format("unknown method \"Window.{}\"", method));
}

}  // namespace

std::shared_ptr<PageBridge> PageBridge::Create(Host host) {
  return std::shared_ptr<PageBridge>(new PageBridge(std::move(host)));
}

void PageBridge::Receive(std::string_view message, const PageCallHandler& services) {
  const Json msg = Json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object() || msg.value("type", Json()) != "call") {
    applog::Log("shell: ignored a page message that is not a call");
    return;
  }
  const Json& id = msg.contains("id") ? msg["id"] : Json();
  if (!id.is_number_integer() || id.get<int64_t>() <= 0) {
    applog::Log("shell: ignored a page call without a valid id");
    return;
  }
  const int64_t callId = id.get<int64_t>();

  if (!ready_) {
    ready_ = true;
    while (!queued_.empty()) {
      host_.send(std::move(queued_.front()));
      queued_.pop_front();
    }
  }

  const Json service = msg.value("service", Json());
  const Json method = msg.value("method", Json());
  const Json args = msg.value("args", Json::array());
  if (!service.is_string() || !method.is_string() || !args.is_array()) {
    answer(callId, Fail(std::string("malformed call")));
    return;
  }
  if (auto own = shellCall(service.get<std::string>(), method.get<std::string>(), args)) {
    answer(callId, *own);
    return;
  }
  if (!services) {
    answer(callId, Fail(std::string("services not ready")));
    return;
  }
  services(service.get<std::string>() + "." + method.get<std::string>(), args,
           [weak = weak_from_this(), post = host_.post, document = document_, callId](Result<Json> result) {
             post([weak, document, callId, result = std::move(result)] {
               const auto self = weak.lock();
               if (self && self->document_ == document) self->answer(callId, result);
             });
           });
}

void PageBridge::Emit(std::string_view name, const Json& payload) {
  if (ready_) {
    host_.send(eventMessage(name, payload));
    return;
  }
  if (queued_.size() == kMaxQueuedEvents) {
    queued_.pop_front();
    if (!std::exchange(droppedLogged_, true)) applog::Log("shell: page not ready, dropping its oldest events");
  }
  queued_.push_back(eventMessage(name, payload));
}

void PageBridge::PageLoading() {
  ready_ = false;
  ++document_;
}

void PageBridge::answer(int64_t id, const Result<Json>& result) {
  Json msg{{"type", "result"}, {"id", id}};
  if (result) {
    msg["result"] = *result;
  } else {
    msg["error"] = result.error().message;
  }
  host_.send(dump(msg));
}

std::optional<Result<Json>> PageBridge::shellCall(std::string_view service, std::string_view method,
                                                  const Json& args) {
  if (service == "Shell") {
    if (method == "Platform") return Json(host_.platformName);
    if (method == "OpenURL") {
      if (args.size() != 1 || !args[0].is_string()) return Fail(std::string("Shell.OpenURL: expected one URL"));
      if (!host_.system) return Fail(std::string("Shell.OpenURL: no browser"));
      return done(host_.system->OpenURL(args[0].get<std::string>()));
    }
    return Fail(fmt::format("unknown method \"Shell.{}\"", method));
  }
  if (service == "Window") {
    if (!host_.window) return Fail(std::string("window not ready"));
    return windowCall(*host_.window, method, args);
  }
  return std::nullopt;
}

}  // namespace kv::shell
