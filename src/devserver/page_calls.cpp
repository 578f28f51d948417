/*
 * Turns a blocking call from any thread into a bridge message that runs on the simulated shell's
 * UI thread, then waits on a promise keyed by the call's id. The bridge answers through deliver,
 * which fulfils the matching promise, and post runs the bridge's deferred work on the UI thread.
 * When the UI thread no longer runs, failWaiting fails every waiting promise, so a waiting Call
 * returns. TabWindow accepts every window call and changes nothing.
 */
#include "devserver/page_calls.h"

#include <utility>

#include "devserver/desk.h"

namespace kv::devserver {

using shell::Json;

constexpr std::string_view kEnded = "devserver: the program has ended";

class PageCalls::TabWindow final : public shell::PageWindow {
 public:
  Result<> SetBackgroundColour(shell::Rgba) override { return {}; }
  Result<> Minimise() override { return {}; }
  Result<> ToggleMaximise() override { return {}; }
  bool IsMaximised() const override { return false; }
  Result<> ClosePage() override { return {}; }
};

PageCalls::PageCalls(Desk& desk) : desk_(desk), window_(std::make_unique<TabWindow>()) {
  bridge_ = shell::PageBridge::Create({
      .send = [this](std::string message) { deliver(message); },
      .post = [this](std::function<void()> fn) { post(std::move(fn)); },
      .window = window_.get(),
      .system = &desk_.system,
      .platformName = "linux",
  });
}

PageCalls::~PageCalls() = default;

Result<Json> PageCalls::Call(const std::string& service, const std::string& method, Json args) {
  std::future<Result<Json>> answer;
  int64_t id = 0;
  {
    std::lock_guard lock(mu_);
    // Ids start at 1. The promise is registered before the message is sent, so an answer that
    // arrives during Receive finds it.
    id = ++lastId_;
    answer = waiting_[id].get_future();
  }
  const std::string message =
      Json{{"type", "call"}, {"id", id}, {"service", service}, {"method", method}, {"args", std::move(args)}}.dump(
          -1, ' ', false, Json::error_handler_t::replace);
  // False means the UI loop has ended; this call and every other waiting call then fail with
  // kEnded.
  const bool ran =
      desk_.shell.RunOnUIThreadAndWait([&] { bridge_->Receive(message, desk_.shell.PageCalls()); });
  if (!ran) failWaiting(std::string(kEnded));
  return answer.get();
}

void PageCalls::deliver(const std::string& message) {
  // Parses without throwing, and drops malformed text and any message that is not a result. An
  // "error" field becomes a failure with its text; otherwise the answer is the "result" value, or
  // null when there is none.
  const Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || parsed.value("type", "") != "result") return;  // events go by the event stream
  const int64_t id = parsed.value("id", int64_t{0});
  Result<Json> result = parsed.contains("error") ? Result<Json>(Fail(parsed["error"].get<std::string>()))
                                                 : Result<Json>(parsed.value("result", Json()));
  std::lock_guard lock(mu_);
  const auto waiting = waiting_.find(id);
  // An id that is no longer waiting, for example one already failed by failWaiting, is ignored, so
  // no promise is set twice.
  if (waiting == waiting_.end()) return;
  waiting->second.set_value(std::move(result));
  waiting_.erase(waiting);
}

// After the loop has ended no answer can come any more.
void PageCalls::post(std::function<void()> fn) {
  if (!desk_.shell.RunOnUIThreadAndWait(std::move(fn))) failWaiting(std::string(kEnded));
}

void PageCalls::failWaiting(const std::string& message) {
  std::lock_guard lock(mu_);
  // The map is emptied so that a late deliver for these ids finds nothing to set.
  for (auto& [id, promise] : waiting_) promise.set_value(Fail(message));
  waiting_.clear();
}

}  // namespace kv::devserver
