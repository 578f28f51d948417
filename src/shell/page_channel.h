#pragma once
// One page's side of a desktop web view's bridge, shared by every desktop
// shell: reads the page's call messages, writes the results and events it
// receives (frontend/BRIDGE.md), and holds events back until the page is
// ready. A page subscribes to events only after its first render, so it
// counts as ready at its first call; events sent before then are delivered,
// in order, right after that call is read.
//
// Not thread-safe: a shell uses each channel on its UI thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "shell/json.h"

namespace kv::shell {

struct PageCall {
  int64_t id = 0;
  std::string service;
  std::string method;
  Json args;  // always an array
};

class PageChannel {
 public:
  // Delivers one message (a JSON object's text) to the page.
  using Send = std::function<void(std::string message)>;

  explicit PageChannel(Send send) : send_(std::move(send)) {}

  // Reads one message from the page. A message that is no call, or is
  // malformed, is an error (the page gets no answer: it has no id to match).
  // A call whose text holds a lone UTF-16 surrogate, which no JSON reader
  // takes, is an error too, and the page gets it as the call's answer.
  Result<PageCall> Read(std::string_view message);
  void Answer(int64_t id, const Result<Json>& result);
  void Emit(std::string_view name, const Json& payload);
  // A new document is loading: it is not ready until it calls.
  void Reset() { ready_ = false; }
  bool Ready() const { return ready_; }

 private:
  void markReady();

  Send send_;
  bool ready_ = false;
  std::deque<std::string> held_;
};

// The script that hands a message to the page.
std::string ReceiveScript(std::string_view message);

}  // namespace kv::shell
