/*
 * Formats each published event once as a Server-Sent Events frame and copies it into every
 * subscriber's queue, which that stream's reader drains with Next. Publish and Close take the
 * stream lock before any subscriber's lock. closeSubscriber sets the flag under the subscriber's
 * lock and notifies after releasing it.
 */
#include "devserver/event_stream.h"

#include <utility>

namespace kv::devserver {

std::string EventFrame(std::string_view name, const shell::Json& payload) {
  const shell::Json message = {{"name", name}, {"data", payload}};
  // One line: the dump never holds a raw line feed. Invalid UTF-8 from a
  // clipboard is replaced rather than failing the event.
  return "data: " + message.dump(-1, ' ', false, shell::Json::error_handler_t::replace) + "\n\n";
}

std::optional<std::string> EventStream::Subscriber::Next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  // The wait ends on a frame, on close or on timeout; a timeout with nothing queued returns an
  // empty text, not the end.
  cv_.wait_for(lock, wait, [this] { return closed_ || !pending_.empty(); });
  if (pending_.empty()) {
    // Frames queued before a close are still handed out; nullopt comes only once the queue is
    // empty.
    if (closed_) return std::nullopt;
    return std::string();
  }
  std::string frames;
  for (const std::string& frame : pending_) frames += frame;
  pending_.clear();
  return frames;
}

std::shared_ptr<EventStream::Subscriber> EventStream::Subscribe() {
  auto subscriber = std::make_shared<Subscriber>();
  std::lock_guard lock(mu_);
  if (subscribers_.size() >= kMaxSubscribers) return nullptr;
  // After Close, a new subscriber is returned already closed and unregistered, so its first Next
  // returns nullopt.
  if (closed_) {
    closeSubscriber(*subscriber);
  } else {
    subscribers_.push_back(subscriber);
  }
  return subscriber;
}

void EventStream::Unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  std::lock_guard lock(mu_);
  subscribers_.remove(subscriber);
}

void EventStream::Publish(std::string_view name, const shell::Json& payload) {
  const std::string frame = EventFrame(name, payload);
  std::lock_guard lock(mu_);
  for (auto it = subscribers_.begin(); it != subscribers_.end();) {
    Subscriber& s = **it;
    std::unique_lock sub(s.mu_);
    // A full queue means the reader stopped draining it. With kMaxPending at 1024, the 1025th
    // frame is not queued; the subscriber is closed and removed instead.
    if (s.pending_.size() >= kMaxPending) {
      sub.unlock();
      closeSubscriber(s);
      it = subscribers_.erase(it);
      continue;
    }
    s.pending_.push_back(frame);
    // The lock is released before notifying, so the woken reader does not block on it at once.
    sub.unlock();
    s.cv_.notify_all();
    ++it;
  }
}

void EventStream::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  for (const auto& s : subscribers_) closeSubscriber(*s);
  subscribers_.clear();
}

void EventStream::closeSubscriber(Subscriber& s) {
  {
    std::lock_guard lock(s.mu_);
    s.closed_ = true;
  }
  s.cv_.notify_all();
}

}  // namespace kv::devserver
