/*
 * Emit checks a name and payload against the registered kinds and queues accepted events. One
 * thread at a time drains that queue, calling a snapshot of the subscribers for each event with
 * the lock released. Subscribers are held by shared_ptr, so a snapshot stays callable after
 * Unsubscribe removes them.
 */
#include "shell/event_bus.h"

#include <algorithm>
#include <limits>

#include "applog/applog.h"

namespace kv::shell {

std::string_view PayloadKindName(PayloadKind kind) {
  switch (kind) {
    case PayloadKind::None: return "none";
    case PayloadKind::Int64: return "int64";
    case PayloadKind::Bool: return "bool";
    case PayloadKind::Record: return "record";
    case PayloadKind::RecordList: return "record list";
  }
  return "unknown";
}

bool PayloadMatches(PayloadKind kind, const Json& payload) {
  switch (kind) {
    case PayloadKind::None: return payload.is_null();
    case PayloadKind::Int64:
      // Unsigned integers above the signed 64-bit maximum are refused: 2^63 is an integer to
      // nlohmann but does not fit Int64.
      return payload.is_number_integer() &&
             (!payload.is_number_unsigned() ||
              payload.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    case PayloadKind::Bool: return payload.is_boolean();
    case PayloadKind::Record: return payload.is_object();
    case PayloadKind::RecordList:
      return payload.is_array() && std::ranges::all_of(payload, [](const Json& item) { return item.is_object(); });
  }
  return false;
}

void EventBus::Register(std::string name, PayloadKind kind) {
  std::lock_guard lock(mu_);
  kinds_.insert_or_assign(std::move(name), kind);
}

std::optional<PayloadKind> EventBus::KindOf(std::string_view name) const {
  std::lock_guard lock(mu_);
  if (const auto it = kinds_.find(name); it != kinds_.end()) return it->second;
  return std::nullopt;
}

EventBus::SubscriptionId EventBus::Subscribe(Listener listener) {
  std::lock_guard lock(mu_);
  const SubscriptionId id = nextId_++;
  listeners_.emplace_back(id, std::make_shared<const Listener>(std::move(listener)));
  return id;
}

void EventBus::Unsubscribe(SubscriptionId id) {
  std::lock_guard lock(mu_);
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

bool EventBus::Emit(std::string_view name, Json payload) {
  const std::optional<PayloadKind> kind = KindOf(name);
  if (!kind) {
    applog::Log("events: refused unregistered event {}", name);
    return false;
  }
  if (!PayloadMatches(*kind, payload)) {
    applog::Log("events: refused {}: payload is {}, expected {}", name, payload.type_name(), PayloadKindName(*kind));
    return false;
  }

  std::unique_lock lock(mu_);
  pending_.push_back({std::string(name), std::move(payload)});
  // Another thread, or a subscriber further up this thread's stack, is already draining and will
  // deliver this event after those queued before it. That keeps the one order every subscriber
  // sees.
  if (delivering_) return true;
  delivering_ = true;
  while (!pending_.empty()) {
    const Event event = std::move(pending_.front());
    pending_.pop_front();
    // Copying the list lets Subscribe and Unsubscribe run, even from inside a listener, while the
    // lock is dropped.
    const auto listeners = listeners_;
    lock.unlock();
    for (const auto& [id, listener] : listeners) (*listener)(event.name, event.payload);
    lock.lock();
  }
  delivering_ = false;
  return true;
}

}  // namespace kv::shell
