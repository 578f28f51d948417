/*
 * Encodes and decodes the one-line JSON messages of the control protocol. Both decoders parse the
 * line into an object and check that "v" equals kProtocolVersion before reading any other field,
 * failing with the text a refusal should carry. Success, Failure and FailureOf build Reply values,
 * which EncodeReply writes with "result" for Ok and "error" otherwise.
 */
#include "control/protocol.h"

#include <fmt/format.h>

namespace kv::control {
namespace {

using shell::Json;

Result<Json> parseObject(std::string_view line) {
  // Without exceptions, invalid JSON parses to a discarded value, which is not an object, so bad
  // syntax and a non-object both end as "malformed message".
  Json value = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return Fail(std::string("malformed message"));
  return value;
}

Result<> checkVersion(const Json& message) {
  const auto version = message.find("v");
  // A missing "v", a non-integer such as 1.0, or another number is all one refusal.
  if (version == message.end() || !version->is_number_integer() || version->get<int>() != kProtocolVersion) {
    return Fail(fmt::format("unsupported protocol version (this program speaks {})", kProtocolVersion));
  }
  return {};
}

}  // namespace

Reply Success(Json result) { return Reply{.status = Status::Ok, .result = std::move(result), .error = {}}; }

Reply Failure(Status status, std::string error) {
  return Reply{.status = status, .result = nullptr, .error = std::move(error)};
}

Reply FailureOf(const Error& error) {
  return Failure(error.IsNotFound() ? Status::NotFound : Status::Refused, error.message);
}

std::string EncodeRequest(const Request& request) {
  // Compact output on one line; invalid UTF-8 is replaced instead of making dump throw.
  return Json{{"v", kProtocolVersion}, {"command", request.command}, {"args", request.args}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
}

std::string EncodeReply(const Reply& reply) {
  Json message{{"v", kProtocolVersion}, {"status", static_cast<int>(reply.status)}};
  // Only one of "result" and "error" is written, matching the status.
  if (reply.status == Status::Ok) {
    message["result"] = reply.result;
  } else {
    message["error"] = reply.error;
  }
  // Stored texts are valid UTF-8; a broken one must not cost the whole reply.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Request> DecodeRequest(std::string_view line) {
  auto message = parseObject(line);
  if (!message) return Fail(message.error());
  if (auto version = checkVersion(*message); !version) return Fail(version.error());
  const auto command = message->find("command");
  if (command == message->end() || !command->is_string()) return Fail(std::string("malformed message"));
  Request request{.command = command->get<std::string>()};
  // "args" is optional: absent, the default empty object stays; present, it must be an object.
  if (const auto args = message->find("args"); args != message->end()) {
    if (!args->is_object()) return Fail(std::string("malformed message"));
    request.args = *args;
  }
  return request;
}

Result<Reply> DecodeReply(std::string_view line) {
  auto message = parseObject(line);
  if (!message) return Fail(message.error());
  if (auto version = checkVersion(*message); !version) return Fail(version.error());
  const auto status = message->find("status");
  if (status == message->end() || !status->is_number_integer()) return Fail(std::string("malformed message"));
  const int code = status->get<int>();
  // Only codes 0 to 4 (Refused) are accepted; anything else is malformed.
  if (code < 0 || code > static_cast<int>(Status::Refused)) return Fail(std::string("malformed message"));
  // A missing "result" reads as null.
  if (code == 0) return Success(message->value("result", Json()));
  const auto error = message->find("error");
  // A missing or non-string "error" still gives a failure, with the text "failed".
  return Failure(static_cast<Status>(code), error != message->end() && error->is_string() ? error->get<std::string>()
                                                                                         : std::string("failed"));
}

}  // namespace kv::control
