// The devserver's pieces: the token, the event frames and streams, and the
// chord texts of the control API.

#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devserver/desk.h"
#include "devserver/event_stream.h"
#include "devserver/token.h"

namespace kv::devserver {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

TEST(TokenTest, RandomHexAndExactMatchOnly) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto token = NewToken();
    ASSERT_TRUE(token.has_value());
    EXPECT_THAT(*token, MatchesRegex("[0-9a-f]{64}"));
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 8u);

  const std::string token(64, 'a');
  struct Case {
    const char* name;
    std::string expected;
    std::string given;
    bool matches;
  };
  for (const Case& c : {Case{"same", token, token, true}, Case{"last character differs", token, token.substr(0, 63) + "b", false},
                        Case{"prefix", token, token.substr(0, 32), false}, Case{"longer", token, token + "a", false},
                        Case{"empty given", token, "", false}, Case{"nothing expected", "", "", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TokenMatches(c.expected, c.given), c.matches);
  }
}

TEST(EventStreamTest, FramesAreOneDataLineEach) {
  EXPECT_EQ(EventFrame("history:added", nullptr), "data: {\"name\":\"history:added\",\"data\":null}\n\n");
  EXPECT_EQ(EventFrame("queue:enqueued", {{"id", 3}, {"content", "a\nb"}, {"index", 0}}),
            "data: {\"name\":\"queue:enqueued\",\"data\":{\"id\":3,\"content\":\"a\\nb\",\"index\":0}}\n\n");
  // A clipboard text that is not UTF-8 still makes a frame.
  EXPECT_EQ(EventFrame("queue:pasted", {{"content", std::string("x\xff")}}),
            "data: {\"name\":\"queue:pasted\",\"data\":{\"content\":\"x\xEF\xBF\xBD\"}}\n\n");
}

TEST(EventStreamTest, SubscribersGetEveryFrameUntilClosed) {
  EventStream stream;
  auto first = stream.Subscribe();
  stream.Publish("panel:shown", true);
  auto second = stream.Subscribe();
  stream.Publish("history:added", nullptr);

  EXPECT_EQ(first->Next(0ms), EventFrame("panel:shown", true) + EventFrame("history:added", nullptr));
  EXPECT_EQ(second->Next(0ms), EventFrame("history:added", nullptr));
  EXPECT_EQ(first->Next(0ms), "") << "nothing new: an empty text, the stream goes on";

  stream.Unsubscribe(second);
  stream.Publish("clip:updated", 0);
  EXPECT_EQ(second->Next(0ms), "");

  stream.Close();
  EXPECT_EQ(first->Next(0ms), EventFrame("clip:updated", 0)) << "what arrived before the close is delivered";
  EXPECT_EQ(first->Next(0ms), std::nullopt);
  EXPECT_EQ(stream.Subscribe()->Next(0ms), std::nullopt);
}

TEST(EventStreamTest, SubscriberThatFallsBehindIsDropped) {
  EventStream stream;
  auto reader = stream.Subscribe();
  auto stalled = stream.Subscribe();
  for (size_t i = 0; i < EventStream::kMaxPending; ++i) {
    stream.Publish("clip:updated", static_cast<int64_t>(i));
    if (i % 100 == 0) {
      ASSERT_TRUE(reader->Next(0ms).has_value());
    }
  }
  stream.Publish("clip:updated", -1);
  ASSERT_TRUE(reader->Next(0ms).has_value());
  EXPECT_TRUE(stalled->Next(0ms).has_value()) << "its backlog is still handed out";
  EXPECT_EQ(stalled->Next(0ms), std::nullopt);
  stream.Publish("clip:updated", -2);
  EXPECT_EQ(reader->Next(0ms), EventFrame("clip:updated", -2));
}

TEST(ChordKeysTest, ModifiersAndKeysInPressingOrder) {
  using namespace platform::vk;
  EXPECT_THAT(*ChordKeys("Control+Shift+V"), ElementsAre(kControl, kShift, kV));
  EXPECT_THAT(*ChordKeys("ctrl+v"), ElementsAre(kControl, kV));
  EXPECT_THAT(*ChordKeys("Win+V"), ElementsAre(kLeftWin, kV));
  EXPECT_THAT(*ChordKeys("Alt"), ElementsAre(kAlt));
  EXPECT_THAT(*ChordKeys("F5"), ElementsAre(0x74));
  EXPECT_EQ(ChordKeys("Control+Banana").error().message, "unknown key \"Banana\"");
  EXPECT_FALSE(ChordKeys("  ").has_value());
}

}  // namespace
}  // namespace kv::devserver
