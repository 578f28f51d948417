#pragma once
// The request/response protocol between a `kelvarine` command and the running
// program, carried by the single-instance channel. One exchange per
// connection: the client writes one request line, the program answers with
// one reply line and closes. Both lines are JSON objects:
//
//   {"v":1,"command":"pin","args":{"id":42,"pinned":true}}
//   {"v":1,"status":0,"result":null}
//   {"v":1,"status":2,"error":"no entry with id 42"}
//
// "status" is the command's exit code. A request of another version, over
// the size bound, malformed or naming an unknown command is refused (status
// 4) without acting on it.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "shell/json.h"

namespace kv::control {

inline constexpr int kProtocolVersion = 1;
// Large enough for `add` of a text at the default capture limit (4 MiB)
// twice over once escaped; anything longer is refused unread.
inline constexpr size_t kMaxRequestBytes = size_t{8} * 1024 * 1024;
// A reply carries whole entries (`get`, `list --json`).
inline constexpr size_t kMaxReplyBytes = size_t{256} * 1024 * 1024;
// How long the program waits for a client's request line.
inline constexpr std::chrono::milliseconds kRequestTimeout{2000};
// How long a client waits for the reply: an import of a large file takes a while.
inline constexpr std::chrono::milliseconds kReplyTimeout{120000};

// The exit codes of the commands, also the "status" of a reply.
enum class Status : int {
  Ok = 0,
  Usage = 1,
  NotFound = 2,
  NotRunning = 3,
  Refused = 4,
};

struct Request {
  std::string command;
  shell::Json args = shell::Json::object();
};

struct Reply {
  Status status = Status::Ok;
  shell::Json result;  // status Ok
  std::string error;   // otherwise
};

Reply Success(shell::Json result = nullptr);
Reply Failure(Status status, std::string error);
// An error of a service: NotFound for a missing entry, Refused otherwise.
Reply FailureOf(const Error& error);

// One line, without the line feed.
std::string EncodeRequest(const Request& request);
std::string EncodeReply(const Reply& reply);

// Fails with the text to refuse the request with.
Result<Request> DecodeRequest(std::string_view line);
Result<Reply> DecodeReply(std::string_view line);

}  // namespace kv::control
