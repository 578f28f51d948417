#include "clipwatcher/watcher.h"

#include <utility>

#include "applog/applog.h"
#include "base/utf8.h"

namespace kv::clipwatcher {

Watcher::Watcher(platform::ClipboardPort& clipboard, TaskRunner& runner) : clipboard_(clipboard), runner_(runner) {}

Result<> Watcher::Start() {
  std::stop_source stop;
  {
    std::lock_guard lock(mu_);
    if (running_) return {};
    if (auto init = clipboard_.Init(); !init) return init;
    cancel_ = stop;
    running_ = true;
  }
  runner_.StartBlocking([this, stop](std::stop_token runnerStop) mutable {
    // The loop ends on Stop or on the runner's shutdown, whichever comes first.
    std::stop_callback forward(runnerStop, [&stop] { stop.request_stop(); });
    watch(stop.get_token());
  });
  return {};
}

void Watcher::Stop() {
  std::lock_guard lock(mu_);
  if (!running_) return;
  cancel_.request_stop();
  running_ = false;
}

void Watcher::watch(std::stop_token stop) {
  // One baseline for both loops: a change made while a listener failed to
  // set up is then caught by the first poll.
  LoopState loop{clipboard_.SequenceNumber(), {}};
  if (!clipboard_.RunListener(stop, [&] { handlePossibleChange(loop); })) {
    pollUntilStopped(loop, stop);
    return;
  }
  if (stop.stop_requested()) return;
  // The listener ended on its own (a quit message, a retrieval error):
  // capture goes on by polling rather than stopping unnoticed.
  applog::Log("clipwatcher: listener ended unexpectedly, polling every {} ms", kPollInterval.count());
  pollUntilStopped(loop, stop);
}

void Watcher::pollUntilStopped(LoopState& loop, std::stop_token stop) {
  // A change made while the listener went down is caught by the first poll.
  while (runner_.Sleep(kPollInterval, stop)) handlePossibleChange(loop);
}

void Watcher::handlePossibleChange(LoopState& loop) {
  const uint32_t seq = clipboard_.SequenceNumber();
  if (seq == loop.lastSeq) return;
  loop.lastSeq = seq;
  ++seqChanges_;
  const std::optional<std::string> recorded = captureChange(loop, seq);
  clipboard_.ChangeSettled(seq, recorded);
}

std::optional<std::string> Watcher::captureChange(LoopState& loop, uint32_t seq) {
  if (clipboard_.HasPrivacyMarker()) return std::nullopt;
  // A newer change came while the owner was asked: the next round reads it,
  // and reading it now would hand the same text over twice.
  if (clipboard_.SequenceNumber() != seq) return std::nullopt;
  CaptureFilter filter;
  {
    std::lock_guard lock(mu_);
    filter = captureFilter_;
  }
  if (filter && !filter()) return std::nullopt;

  ++reads_;
  auto text = ReadText();
  if (!text) return std::nullopt;
  std::string trimmed(utf8::TrimSpace(*text));
  if (!dispatch(loop, trimmed)) return std::nullopt;
  return trimmed;
}

// True when the text is in the history: handed over and kept, or a skipped
// repeat of a kept text.
bool Watcher::dispatch(LoopState& loop, const std::string& text) {
  if (text.empty()) return false;
  if (isOwnWrite(text)) {
    ++selfWrites_;
    return false;
  }
  if (skipDup_.load() && text == loop.lastDispatched) return loop.lastRecorded;

  loop.lastDispatched = text;
  loop.lastRecorded = false;
  selfWrite_.store(nullptr);
  Handler handler;
  {
    std::lock_guard lock(mu_);
    handler = handler_;
  }
  if (!handler) return false;
  ++dispatched_;
  loop.lastRecorded = handler(text);
  return loop.lastRecorded;
}

// Only the written text is the program's own: a different text, even inside
// the window, is a copy of the user's (quick copies while the queue rewrites
// its head must all be kept).
bool Watcher::isOwnWrite(const std::string& text) {
  if (consumeSelfWrite(text)) return true;
  const auto echo = echo_.load();
  return echo && now() < echo->until && echo->content == text;
}

// A late update of an own write still matches its mark, but only for the
// mark's life: long after, the same text is a genuine copy.
bool Watcher::consumeSelfWrite(const std::string& text) {
  auto mark = selfWrite_.load();
  while (mark && mark->content == text && now() < mark->expires) {
    if (selfWrite_.compare_exchange(mark, nullptr)) return true;
  }
  return false;
}

std::shared_ptr<const Watcher::Mark> Watcher::markSelfWrite(std::string_view text) {
  const std::string content(utf8::TrimSpace(text));
  openEchoWindow(content);
  auto mark = content.empty() ? nullptr : newMark(content);
  selfWrite_.store(mark);
  return mark;
}

std::shared_ptr<const Watcher::Mark> Watcher::newMark(std::string content) const {
  const int64_t at = now();
  return std::make_shared<const Mark>(std::move(content), at + std::chrono::nanoseconds(kSelfWriteWindow).count(),
                                      at + std::chrono::nanoseconds(kSelfWriteMarkLife).count());
}

void Watcher::openEchoWindow(std::string content) {
  echo_.store(std::make_shared<const Echo>(std::move(content), now() + std::chrono::nanoseconds(kSelfWriteWindow).count()));
}

void Watcher::SetHandler(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

void Watcher::SetCaptureFilter(CaptureFilter filter) {
  std::lock_guard lock(mu_);
  captureFilter_ = std::move(filter);
}

void Watcher::SetSkipDuplicates(bool skip) { skipDup_.store(skip); }

bool Watcher::SkipDuplicates() const { return skipDup_.load(); }

Result<std::string> Watcher::ReadText() {
  if (auto init = clipboard_.Init(); !init) return Fail(init.error());
  return clipboard_.ReadText();
}

Result<> Watcher::WriteText(std::string_view text) {
  auto mark = markSelfWrite(text);
  auto init = clipboard_.Init();
  if (init) clipboard_.WriteText(text);
  // The window and the mark's times run from the end of the write. The mark is
  // renewed only while still pending: when the listener has already consumed
  // it with this write's own update, a renewed mark would wait for an update
  // that never comes and swallow a later foreign copy of the same text.
  openEchoWindow(std::string(utf8::TrimSpace(text)));
  if (mark) selfWrite_.compare_exchange(mark, newMark(mark->content));
  return init;
}

bool Watcher::SelfWriteVisible() const {
  const auto mark = selfWrite_.load();
  return mark && now() < mark->deadline;
}

Stats Watcher::Stats() const {
  return {seqChanges_.load(), reads_.load(), selfWrites_.load(), dispatched_.load()};
}

int64_t Watcher::now() const { return runner_.clock().Monotonic().count(); }

}  // namespace kv::clipwatcher
