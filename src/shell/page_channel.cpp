#include "shell/page_channel.h"

#include <fmt/format.h>

namespace kv::shell {
namespace {

std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Result<PageCall> PageChannel::Read(std::string_view message) {
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return Fail(std::string("bridge: a message is not a JSON object"));
  const auto field = [&parsed](const char* key) { return parsed.find(key); };
  const auto type = field("type");
  const auto id = field("id");
  const auto service = field("service");
  const auto method = field("method");
  if (type == parsed.end() || *type != "call" || id == parsed.end() || !id->is_number_integer() || *id <= 0 ||
      service == parsed.end() || !service->is_string() || method == parsed.end() || !method->is_string()) {
    return Fail(std::string("bridge: a message is not a call"));
  }
  PageCall call{.id = id->get<int64_t>(),
                .service = service->get<std::string>(),
                .method = method->get<std::string>(),
                .args = Json::array()};
  if (const auto args = field("args"); args != parsed.end() && !args->is_null()) {
    if (!args->is_array()) return Fail(fmt::format("bridge: {}.{}: arguments are not an array", call.service, call.method));
    call.args = std::move(*args);
  }
  if (!ready_) markReady();
  return call;
}

void PageChannel::Answer(int64_t id, const Result<Json>& result) {
  Json message{{"type", "result"}, {"id", id}};
  if (result) {
    message["result"] = *result;
  } else {
    message["error"] = result.error().message;
  }
  send_(dump(message));
}

void PageChannel::Emit(std::string_view name, const Json& payload) {
  std::string message = dump(Json{{"type", "event"}, {"name", name}, {"data", payload}});
  if (ready_) {
    send_(std::move(message));
  } else {
    held_.push_back(std::move(message));
  }
}

void PageChannel::markReady() {
  ready_ = true;
  while (!held_.empty()) {
    std::string message = std::move(held_.front());
    held_.pop_front();
    send_(std::move(message));
  }
}

std::string ReceiveScript(std::string_view message) { return fmt::format("window.__kelvarine.receive({});", message); }

}  // namespace kv::shell
