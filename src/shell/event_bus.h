#pragma once
// Named events from the native side to the pages. Only registered names are
// sent, and only with a payload of their registered kind; anything else is
// refused and logged (by name, never by content). Accepted events reach every
// subscriber in one order that all subscribers share, even when several
// threads emit at once; subscribers are called without a lock held, and an
// event emitted from inside a subscriber follows the one being delivered.
//
//   bus.Subscribe([&port](const std::string& name, const Json& payload) {
//     port.EmitToPages(name, payload);
//   });

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/json.h"

namespace kv::shell {

enum class PayloadKind {
  None,        // null
  Int64,       // an integer within 64-bit signed range
  Bool,        // true or false
  Record,      // a JSON object
  RecordList,  // an array of objects, possibly empty
};

std::string_view PayloadKindName(PayloadKind kind);
bool PayloadMatches(PayloadKind kind, const Json& payload);

class EventBus {
 public:
  using Listener = std::function<void(const std::string& name, const Json& payload)>;
  using SubscriptionId = uint64_t;

  // Registers the name, or changes the kind of a registered one.
  void Register(std::string name, PayloadKind kind);
  std::optional<PayloadKind> KindOf(std::string_view name) const;

  SubscriptionId Subscribe(Listener listener);
  // A listener may still get an event whose delivery had already begun.
  void Unsubscribe(SubscriptionId id);

  // True when the event was accepted. It may be delivered by the thread that
  // is delivering already, after this returns.
  bool Emit(std::string_view name, Json payload = nullptr);

 private:
  struct Event {
    std::string name;
    Json payload;
  };

  mutable std::mutex mu_;
  std::map<std::string, PayloadKind, std::less<>> kinds_;
  std::vector<std::pair<SubscriptionId, std::shared_ptr<const Listener>>> listeners_;
  SubscriptionId nextId_ = 1;
  std::deque<Event> pending_;
  bool delivering_ = false;  // one thread drains pending_ at a time
};

}  // namespace kv::shell
