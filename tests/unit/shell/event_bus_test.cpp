/*
 * Tests an event bus that checks each emitted name against a registry of payload kinds before
 * passing it to subscribers. Emit returns whether the event was delivered. The fixture registers
 * the program's events and records every delivery. The tests cover which payloads pass, how
 * refusals are logged, re-registration, an emit made from inside a subscriber, unsubscribing, and
 * the delivery order when several threads emit at once.
 */
#include "shell/event_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../support/log_capture.h"
#include "shell/app_events.h"

namespace kv::shell {
namespace {

using ::testing::ElementsAre;
using Received = std::vector<std::pair<std::string, Json>>;

// A bus with the program's events, one recording subscriber and the log.
class EventBusTest : public testing::Test {
 protected:
  // RegisterAppEvents runs before any Emit, because a name the bus has no kind for is refused as
  // unregistered.
  EventBusTest() {
    events::RegisterAppEvents(bus);
    bus.Subscribe([this](const std::string& name, const Json& payload) {
      // The lock keeps the record consistent if deliveries ever come from more than one thread.
      std::lock_guard lock(mu);
      received.emplace_back(name, payload);
    });
  }

  std::mutex mu;
  Received received;
  testsupport::LogCapture log;
  // The bus is declared last, so it is built after, and destroyed before, the mutex, the record
  // and the log capture that its subscriber and its logging use.
  EventBus bus;
};

TEST_F(EventBusTest, SendsOnlyRegisteredNamesWithTheirPayloadKind) {
  const Json item = Json::parse(R"({"id":3,"content":"a","index":0})");
  const Json update = Json::parse(R"({"currentVersion":"1.1.7","updateAvailable":true})");
  struct Case {
    std::string_view name;
    Json payload;
    bool sent;
  };
  // A nullptr payload means no payload, which only kind None accepts. Int64 takes the whole signed
  // range, including an unsigned JSON value up to INT64_MAX. It refuses UINT64_MAX, fractions and
  // numeric strings. Names are matched case-sensitively.
  const Case cases[] = {
      {"history:added", nullptr, true},
      {"history:added", Json::object(), false},
      {"clip:updated", 42, true},
      {"clip:updated", 0, true},
      {"clip:updated", INT64_MIN, true},
      {"clip:updated", uint64_t{INT64_MAX}, true},
      {"clip:updated", UINT64_MAX, false},
      {"clip:updated", 1.5, false},
      {"clip:updated", "42", false},
      {"clip:updated", nullptr, false},
      {"queue:changed", Json::array(), true},
      {"queue:changed", Json::array({item, item}), true},
      {"queue:changed", Json::array({item, 1}), false},
      {"queue:changed", item, false},
      {"queue:enqueued", item, true},
      {"queue:enqueued", Json::array({item}), false},
      {"queue:pasted", item, true},
      {"queue:pasted", nullptr, false},
      {"panel:shown", true, true},
      {"panel:shown", false, true},
      {"panel:shown", 1, false},
      {"panel:dormant", nullptr, true},
      {"update:available", update, true},
      {"update:available", nullptr, false},
      {"History:added", nullptr, false},
      {"clip:deleted", 1, false},
      {"", nullptr, false},
  };
  Received expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.payload.dump());
    // Only accepted cases go into expected, so the final comparison shows that refused events
    // never reach the subscriber and accepted ones arrive in emit order.
    EXPECT_EQ(bus.Emit(c.name, c.payload), c.sent);
    if (c.sent) expected.emplace_back(std::string(c.name), c.payload);
  }
  EXPECT_EQ(received, expected);
}

TEST_F(EventBusTest, ARefusalIsLoggedByNameWithoutThePayload) {
  // The payload looks like a secret. The checks below require the log to name the event and the
  // payload kinds but never the payload text.
  EXPECT_FALSE(bus.Emit("clip:deleted", "sk-live-secret"));
  EXPECT_FALSE(bus.Emit("panel:shown", "sk-live-secret"));
  EXPECT_FALSE(bus.Emit("queue:changed", Json::object({{"content", "sk-live-secret"}})));

  const std::vector<std::string> lines = log.Lines();
  EXPECT_THAT(lines, ElementsAre("events: refused unregistered event clip:deleted",
                                 "events: refused panel:shown: payload is string, expected bool",
                                 "events: refused queue:changed: payload is object, expected record list"));
  for (const std::string& line : lines) EXPECT_EQ(line.find("sk-live"), std::string::npos) << line;
  EXPECT_TRUE(received.empty());
}

TEST_F(EventBusTest, RegistrationCanBeAddedAndChanged) {
  EXPECT_EQ(bus.KindOf("queue:changed"), PayloadKind::RecordList);
  EXPECT_EQ(bus.KindOf("nothing:here"), std::nullopt);

  bus.Register("test:ping", PayloadKind::Bool);
  EXPECT_TRUE(bus.Emit("test:ping", true));
  // Registering a name again replaces its kind. Emit without a payload sends null, which matches
  // None.
  bus.Register("test:ping", PayloadKind::None);
  EXPECT_FALSE(bus.Emit("test:ping", true));
  EXPECT_TRUE(bus.Emit("test:ping"));
}

TEST_F(EventBusTest, AnEventEmittedByASubscriberFollowsTheCurrentOne) {
  Received second;
  bus.Subscribe([&](const std::string& name, const Json& payload) {
    // This emit happens inside a delivery. The expected lists show it is held back until
    // panel:shown has reached every subscriber, including the third one registered after this one.
    if (name == "panel:shown") bus.Emit("history:added");
    second.emplace_back(name, payload);
  });
  Received third;
  bus.Subscribe([&](const std::string& name, const Json& payload) { third.emplace_back(name, payload); });

  ASSERT_TRUE(bus.Emit("panel:shown", true));
  const Received expected{{"panel:shown", true}, {"history:added", nullptr}};
  EXPECT_EQ(received, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(third, expected) << "every subscriber sees panel:shown before the event it caused";
}

TEST_F(EventBusTest, UnsubscribedListenersHearNothingMore) {
  int heard = 0;
  const EventBus::SubscriptionId id = bus.Subscribe([&](const std::string&, const Json&) { ++heard; });
  bus.Emit("clip:updated", 1);
  bus.Unsubscribe(id);
  bus.Emit("clip:updated", 2);
  EXPECT_EQ(heard, 1);
  // Unsubscribing removes only that id; the fixture's recorder still heard both events.
  EXPECT_EQ(received.size(), 2u);
}

TEST(EventBusOrder, SubscribersShareOneOrderUnderConcurrentEmits) {
  EventBus bus;
  bus.Register("clip:updated", PayloadKind::Int64);
  constexpr int kSubscribers = 3;
  // Delivery is serialised by the bus, so the subscribers need no lock.
  std::vector<std::vector<int64_t>> seen(kSubscribers);
  for (auto& list : seen) {
    bus.Subscribe([&list](const std::string&, const Json& payload) { list.push_back(payload.get<int64_t>()); });
  }

  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&bus, t] {
      for (int i = 0; i < kEach; ++i) bus.Emit("clip:updated", int64_t{t} * kEach + i);
    });
  }
  for (auto& th : threads) th.join();

  // Every one of the 2000 events reaches subscriber 0. The other subscribers must hold the
  // identical sequence, so the interleaving across threads is fixed once per event, not per
  // subscriber.
  ASSERT_EQ(seen[0].size(), size_t{kThreads} * kEach);
  for (int s = 1; s < kSubscribers; ++s) EXPECT_EQ(seen[s], seen[0]);
  // Each thread's events keep the order it emitted them in.
  std::vector<int64_t> last(kThreads, -1);
  for (const int64_t value : seen[0]) {
    // Each value is t*500+i, so dividing by 500 recovers the thread. For example, 1007 came from
    // thread 2.
    const auto t = static_cast<size_t>(value / kEach);
    EXPECT_LT(last[t], value);
    last[t] = value;
  }
}

}  // namespace
}  // namespace kv::shell
