/*
 * Parses page messages into calls, writes answers and events as JSON text, and holds events until
 * the first valid call marks the page ready. A message that fails to parse is parsed again with
 * lone surrogate escapes replaced, only to find its id and answer it with an error.
 */
#include "shell/page_channel.h"

#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace kv::shell {
namespace {

// error_handler_t::replace turns invalid UTF-8 into U+FFFD, so dumping a payload with bad bytes
// does not throw.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The \uXXXX escape at `at` (a backslash), or nothing.
std::optional<unsigned> escapedUnit(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  const auto [end, ec] = std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16);
  if (ec != std::errc{} || end != text.data() + at + 6) return std::nullopt;
  return unit;
}

// JSON text with each escaped surrogate that is not half of a pair replaced
// by an escaped U+FFFD.
std::string withoutLoneSurrogates(std::string_view text) {
  const auto isHigh = [](unsigned u) { return u >= 0xD800 && u <= 0xDBFF; };
  const auto isLow = [](unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const auto unit = escapedUnit(text, i);
    if (!unit || (!isHigh(*unit) && !isLow(*unit))) {
      out.append(text.substr(i, 2));  // any other escape, kept whole
      i += 2;
      continue;
    }
    const auto next = text.size() > i + 6 && text[i + 6] == '\\' ? escapedUnit(text, i + 6) : std::nullopt;
    if (isHigh(*unit) && next && isLow(*next)) {
      out.append(text.substr(i, 12));
      i += 12;
    } else {
      out += "\\ufffd";
      i += 6;
    }
  }
  return out;
}

}  // namespace

Result<PageCall> PageChannel::Read(std::string_view message) {
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded()) {
    // JSON.stringify writes a lone surrogate as a \uD8xx escape; the call
    // is still answered, or the page would wait for it for ever.
    const Json readable = Json::parse(withoutLoneSurrogates(message), nullptr, false);
    const auto id = readable.is_object() ? readable.find("id") : readable.end();
    // The page gets its error answer at once; the Fail returned here is what Receive logs.
    if (id != readable.end() && id->is_number_integer() && *id > 0 && readable.value("type", "") == "call") {
      Answer(id->get<int64_t>(), Fail(std::string("bridge: a text holds a lone UTF-16 surrogate")));
      return Fail(std::string("bridge: a call holds a lone UTF-16 surrogate"));
    }
  }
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
  // Missing or null args become an empty array, so the binding sees zero arguments rather than
  // null.
  if (const auto args = field("args"); args != parsed.end() && !args->is_null()) {
    if (!args->is_array()) return Fail(fmt::format("bridge: {}.{}: arguments are not an array", call.service, call.method));
    call.args = std::move(*args);
  }
  // The first valid call marks the page ready. Held events are flushed here, before Receive sends
  // this call's answer.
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
    // Events are serialised now and held as text, in emission order, until markReady.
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

// The message is inserted unquoted, so it must already be JSON text such as dump produces.
std::string ReceiveScript(std::string_view message) { return fmt::format("window.__kelvarine.receive({});", message); }

}  // namespace kv::shell
