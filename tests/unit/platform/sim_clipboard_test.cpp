#include "platform/sim/clipboard.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kv::platform::sim {
namespace {

using ::testing::ElementsAre;

TEST(SimClipboard, EveryChangeBumpsTheSequenceAndReplacesContent) {
  SimClipboard clip;
  const uint32_t start = clip.SequenceNumber();
  clip.Copy("foreign", {"HTML Format"});
  EXPECT_EQ(clip.SequenceNumber(), start + 1);
  clip.WriteText("own");
  EXPECT_EQ(clip.SequenceNumber(), start + 2);
  EXPECT_EQ(clip.ReadText(), "own");
  clip.Copy("foreign");  // same text again is still a change
  clip.Copy("foreign");
  EXPECT_EQ(clip.SequenceNumber(), start + 4);
  EXPECT_EQ(clip.Reads(), 1u);
  EXPECT_EQ(clip.Writes(), 1u);
}

TEST(SimClipboard, PrivacyMarkerFollowsTheCurrentFormats) {
  struct Case {
    std::vector<std::string> formats;
    bool marked;
  };
  const Case cases[] = {
      {{}, false},
      {{"HTML Format"}, false},
      {{std::string(kExcludeFromMonitorFormat)}, true},
      {{"HTML Format", std::string(kViewerIgnoreFormat)}, true},
      {{"clipboardviewerignore"}, false},  // format names match exactly
  };
  for (const Case& c : cases) {
    SimClipboard clip;
    clip.Copy("secret", c.formats);
    EXPECT_EQ(clip.HasPrivacyMarker(), c.marked) << ::testing::PrintToString(c.formats);
    clip.WriteText("own");  // the program writes plain text only
    EXPECT_FALSE(clip.HasPrivacyMarker());
  }
}

TEST(SimClipboard, Faults) {
  SimClipboard clip;
  EXPECT_TRUE(clip.Init().has_value());
  clip.SetInitError("clipboard unavailable");
  ASSERT_FALSE(clip.Init().has_value());
  EXPECT_EQ(clip.Init().error().message, "clipboard unavailable");
  clip.SetInitError("");
  EXPECT_TRUE(clip.Init().has_value());

  clip.Copy("before");
  const uint32_t seq = clip.SequenceNumber();
  clip.DropNextWrite();
  clip.WriteText("lost");
  EXPECT_EQ(clip.SequenceNumber(), seq);
  EXPECT_EQ(clip.Text(), "before");
  clip.WriteText("kept");  // only one write is dropped
  EXPECT_EQ(clip.SequenceNumber(), seq + 1);
  EXPECT_EQ(clip.Writes(), 2u);

  clip.SetReadsFail(true);
  EXPECT_EQ(clip.ReadText(), "");
  clip.SetReadsFail(false);
  EXPECT_EQ(clip.ReadText(), "kept");
  EXPECT_EQ(clip.Reads(), 2u);
}

TEST(SimClipboard, RefusedListenerReturnsAtOnce) {
  SimClipboard clip;
  clip.SetListenerFails(true);
  bool called = false;
  EXPECT_FALSE(clip.RunListener({}, [&] { called = true; }));
  clip.Copy("x");  // polling mode: nobody to wait for
  EXPECT_FALSE(called);
  EXPECT_EQ(clip.ListenerRuns(), 1u);
}

// The listener's thread records what it saw; Copy hands over synchronously,
// the program's own writes asynchronously until WaitUntilHandled.
TEST(SimClipboard, ListenerHandshake) {
  SimClipboard clip;
  clip.Copy("before the listener");
  std::mutex mu;
  std::vector<std::string> seen;
  bool reacted = false;
  bool listened = false;
  std::jthread listener([&](std::stop_token stop) {
    listened = clip.RunListener(stop, [&] {
      std::lock_guard lock(mu);
      seen.push_back(clip.Text());
      // An application reacting to a copy by copying does not wait for itself.
      if (!std::exchange(reacted, true)) clip.Copy("reaction");
    });
  });
  clip.WaitUntilListening();

  clip.Copy("a");
  {
    std::lock_guard lock(mu);
    EXPECT_THAT(seen, ::testing::Contains("a"));  // handled before Copy returned
  }
  clip.WaitUntilHandled();  // the reaction, copied from the listener's thread
  clip.WriteText("own");
  clip.WaitUntilHandled();
  {
    std::lock_guard lock(mu);
    EXPECT_THAT(seen, ElementsAre("a", "reaction", "own"));
  }

  listener.request_stop();
  listener.join();
  EXPECT_TRUE(listened);
  clip.Copy("after");  // no listener left: returns at once
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace kv::platform::sim
