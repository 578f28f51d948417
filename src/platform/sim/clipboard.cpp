/*
 * Simulates a clipboard under one mutex, with one condition variable signalled on every state
 * change. Copy and WriteText both go through changeLocked, which replaces text and formats and
 * bumps the sequence and posted_. Copy then waits until each listener has handled its ticket,
 * while WriteText returns at once. RunListener keeps a Listener record on its own stack and calls
 * onChange unlocked, so once Copy returns the callback has finished.
 */
#include "platform/sim/clipboard.h"

#include <algorithm>
#include <utility>

namespace kv::platform::sim {

Result<> SimClipboard::Init() {
  std::lock_guard lock(mu_);
  if (!init_error_.empty()) return Fail(init_error_);
  return {};
}

uint32_t SimClipboard::SequenceNumber() {
  std::lock_guard lock(mu_);
  return sequence_;
}

bool SimClipboard::HasPrivacyMarker() {
  std::lock_guard lock(mu_);
  // WriteText clears the formats, so only content placed by Copy can carry a marker.
  return std::ranges::any_of(
      formats_, [](const std::string& f) { return f == kExcludeFromMonitorFormat || f == kViewerIgnoreFormat; });
}

std::string SimClipboard::ReadText() {
  std::lock_guard lock(mu_);
  ++reads_;
  return reads_fail_ ? std::string() : text_;
}

void SimClipboard::WriteText(std::string_view text) {
  std::lock_guard lock(mu_);
  ++writes_;
  // std::exchange clears the flag as it tests it, so exactly one write is dropped, leaving
  // content, sequence and listeners untouched.
  if (std::exchange(drop_next_write_, false)) return;
  changeLocked(text, {});
}

void SimClipboard::Copy(std::string_view text, std::vector<std::string> formats) {
  std::unique_lock lock(mu_);
  const uint64_t ticket = changeLocked(text, std::move(formats));
  // The ticket is this change's own number, so later changes from other threads do not lengthen
  // the wait.
  changed_.wait(lock, [&] { return allHandledLocked(ticket); });
}

uint64_t SimClipboard::changeLocked(std::string_view text, std::vector<std::string> formats) {
  text_ = text;
  formats_ = std::move(formats);
  ++sequence_;
  changed_.notify_all();
  return ++posted_;
}

bool SimClipboard::allHandledLocked(uint64_t ticket) const {
  const auto id = std::this_thread::get_id();
  return std::ranges::all_of(listeners_, [&](const Listener* l) { return l->handled >= ticket || l->thread == id; });
}

bool SimClipboard::RunListener(std::stop_token stop, const std::function<void()>& onChange) {
  std::unique_lock lock(mu_);
  ++listener_runs_;
  if (listener_fails_) return false;
  // Like a real listener it hears only of changes made after it was set up.
  Listener self{std::this_thread::get_id(), posted_};
  listeners_.push_back(&self);
  changed_.notify_all();
  // The wait returns false once stop is requested; the second check also ends the loop when a
  // change and a stop arrive together.
  while (changed_.wait(lock, stop, [&] { return self.handled < posted_; }) && !stop.stop_requested()) {
    // Changes that piled up while the last one was handled come as one
    // notification; the watcher compares sequence numbers anyway.
    const uint64_t upto = posted_;
    lock.unlock();
    onChange();
    lock.lock();
    // upto was read before unlocking, so changes posted during onChange stay above handled and
    // bring another pass.
    self.handled = upto;
    changed_.notify_all();
  }
  std::erase(listeners_, &self);
  changed_.notify_all();
  return true;
}

void SimClipboard::WaitUntilListening() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return !listeners_.empty(); });
}

void SimClipboard::WaitUntilHandled() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return allHandledLocked(posted_); });
}

void SimClipboard::SetInitError(std::string message) {
  std::lock_guard lock(mu_);
  init_error_ = std::move(message);
}

void SimClipboard::SetListenerFails(bool fails) {
  std::lock_guard lock(mu_);
  listener_fails_ = fails;
}

void SimClipboard::DropNextWrite() {
  std::lock_guard lock(mu_);
  drop_next_write_ = true;
}

void SimClipboard::SetReadsFail(bool fail) {
  std::lock_guard lock(mu_);
  reads_fail_ = fail;
}

std::string SimClipboard::Text() const {
  std::lock_guard lock(mu_);
  return text_;
}

uint64_t SimClipboard::Writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

uint64_t SimClipboard::Reads() const {
  std::lock_guard lock(mu_);
  return reads_;
}

uint64_t SimClipboard::ListenerRuns() const {
  std::lock_guard lock(mu_);
  return listener_runs_;
}

}  // namespace kv::platform::sim
