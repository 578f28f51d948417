#include "clipwatcher/watcher.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/manual_task_runner.h"
#include "../../support/log_capture.h"
#include "platform/sim/clipboard.h"

namespace kv::clipwatcher {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimClipboard;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// A watcher on the simulated clipboard and virtual time. Copies made through
// the sim return once the listener has handled them; in polling mode the test
// moves time to the next poll.
class WatcherTest : public ::testing::Test {
 protected:
  WatcherTest() {
    watcher.SetHandler([this](const std::string& text) {
      std::lock_guard lock(mu);
      handled.push_back(text);
      return true;
    });
  }
  ~WatcherTest() override { runner.Shutdown(); }

  void StartListening() {
    ASSERT_TRUE(watcher.Start().has_value());
    clip.WaitUntilListening();
  }
  void StartPolling() {
    clip.SetListenerFails(true);
    ASSERT_TRUE(watcher.Start().has_value());
    runner.WaitForSleepers(1);
  }
  std::vector<std::string> Handled() {
    std::lock_guard lock(mu);
    return std::exchange(handled, {});
  }

  SimClipboard clip;
  ManualTaskRunner runner;
  Watcher watcher{clip, runner};
  std::mutex mu;
  std::vector<std::string> handled;
};

struct AfterOwnWriteCase {
  std::chrono::milliseconds delay;
  const char* copied;
  bool dispatched;
};

void PrintTo(const AfterOwnWriteCase& c, std::ostream* os) { *os << c.copied << " after " << c.delay.count() << " ms"; }

class CopyAfterOwnWrite : public WatcherTest, public ::testing::WithParamInterface<AfterOwnWriteCase> {};

// Only an echo of the written text is the program's own, however often it
// comes inside the window; any other text is the user's copy at any time.
TEST_P(CopyAfterOwnWrite, OnlyTheWrittenTextInsideTheWindowIsOwn) {
  StartListening();
  ASSERT_TRUE(watcher.WriteText("abc").has_value());
  clip.WaitUntilHandled();
  EXPECT_THAT(Handled(), IsEmpty());
  EXPECT_EQ(watcher.Stats(), (Stats{.SeqChanges = 1, .Reads = 1, .SelfWrites = 1, .Dispatched = 0}));
  EXPECT_FALSE(watcher.SelfWriteVisible());  // the update consumed the mark

  runner.Advance(GetParam().delay);
  clip.Copy(GetParam().copied);
  if (GetParam().dispatched) {
    EXPECT_THAT(Handled(), ElementsAre(GetParam().copied));
    EXPECT_EQ(watcher.Stats().SelfWrites, 1u);
  } else {
    EXPECT_THAT(Handled(), IsEmpty());
    EXPECT_EQ(watcher.Stats().SelfWrites, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, CopyAfterOwnWrite,
                         ::testing::Values(AfterOwnWriteCase{0ms, "xyz", true}, AfterOwnWriteCase{200ms, "xyz", true},
                                           AfterOwnWriteCase{399ms, "xyz", true},
                                           AfterOwnWriteCase{600ms, "xyz", true},
                                           AfterOwnWriteCase{200ms, "abc", false},
                                           AfterOwnWriteCase{399ms, " abc\n", false},
                                           AfterOwnWriteCase{400ms, "abc", true}),
                         [](const auto& test) {
                           return std::string(test.param.dispatched ? "Other" : "Echo") +
                                  std::to_string(test.param.delay.count()) + "ms" + std::to_string(test.index);
                         });

TEST_F(WatcherTest, OwnUpdateArrivingAfterTheWindowStillMatchesTheMark) {
  StartPolling();
  ASSERT_TRUE(watcher.WriteText("  abc\n").has_value());
  EXPECT_TRUE(watcher.SelfWriteVisible());
  // A slow system: the next look at the clipboard comes only after 500 ms.
  runner.clock().Advance(500ms);
  runner.RunUntilIdle();
  EXPECT_THAT(Handled(), IsEmpty());
  EXPECT_EQ(watcher.Stats().SelfWrites, 1u);

  clip.Copy("abc");  // the mark is gone: the same text from elsewhere is a copy
  runner.Advance(kPollInterval);
  EXPECT_THAT(Handled(), ElementsAre("abc"));
}

// The write fails inside the clipboard: no update, so the mark stays pending
// until a dispatch clears it, but only for its life: long after, the same
// text is the user's copy.
TEST_F(WatcherTest, SilentlyFailedWriteLeavesTheMarkPendingForItsLife) {
  struct Case {
    const char* name;
    std::chrono::milliseconds later;
    std::vector<std::string> copies;
    std::vector<std::string> dispatched;
    uint64_t selfWrites;
  };
  const Case cases[] = {
      {"the same text is swallowed once", 1s, {"abc", "abc"}, {"abc"}, 1},
      {"another text dispatches and clears the mark", 1s, {"xyz", "abc"}, {"xyz", "abc"}, 0},
      {"just before the mark's end", kSelfWriteMarkLife - 1ms, {"abc", "abc"}, {"abc"}, 1},
      {"the mark has ended", kSelfWriteMarkLife, {"abc"}, {"abc"}, 0},
      {"hours later", 3h, {"abc"}, {"abc"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimClipboard clipboard;
    ManualTaskRunner timeline;
    Watcher w(clipboard, timeline);
    std::vector<std::string> got;  // handed over by Copy's handshake
    w.SetHandler([&](const std::string& text) {
      got.push_back(text);
      return true;
    });
    ASSERT_TRUE(w.Start().has_value());
    clipboard.WaitUntilListening();

    clipboard.DropNextWrite();
    ASSERT_TRUE(w.WriteText("abc").has_value());
    EXPECT_EQ(clipboard.Writes(), 1u);
    EXPECT_TRUE(w.SelfWriteVisible());
    timeline.Advance(kSelfWriteWindow);
    EXPECT_FALSE(w.SelfWriteVisible());  // pending, but no longer visible

    timeline.Advance(c.later - kSelfWriteWindow);
    for (const std::string& text : c.copies) clipboard.Copy(text);
    EXPECT_EQ(got, c.dispatched);
    EXPECT_EQ(w.Stats().SelfWrites, c.selfWrites);
    timeline.Shutdown();
  }
}

TEST_F(WatcherTest, SkipDuplicatesComparesWithThePreviouslyDispatchedText) {
  struct Case {
    bool skip;
    std::vector<std::string> copies;
    std::vector<std::string> dispatched;
  };
  const Case cases[] = {
      {true, {"A", "A"}, {"A"}},
      {true, {"A", "B", "A"}, {"A", "B", "A"}},
      {true, {"A", " A\n"}, {"A"}},  // compared after trimming
      {false, {"A", "A"}, {"A", "A"}},
  };
  StartListening();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.copies) + (c.skip ? " skipping" : " keeping"));
    watcher.SetSkipDuplicates(c.skip);
    EXPECT_EQ(watcher.SkipDuplicates(), c.skip);
    const Stats before = watcher.Stats();
    clip.Copy("separator");  // each case starts after a different text
    Handled();
    for (const std::string& text : c.copies) clip.Copy(text);
    EXPECT_THAT(Handled(), ElementsAreArray(c.dispatched));
    const Stats after = watcher.Stats();
    EXPECT_EQ(after.Reads - before.Reads, c.copies.size() + 1);
    EXPECT_EQ(after.Dispatched - before.Dispatched, c.dispatched.size() + 1);  // skipped ones count nowhere
    EXPECT_EQ(after.SelfWrites, before.SelfWrites);
  }
}

TEST_F(WatcherTest, PrivacyMarkedCopiesAreNeverRead) {
  StartListening();
  for (auto format : {platform::kViewerIgnoreFormat, platform::kExcludeFromMonitorFormat}) {
    clip.Copy("hunter2", {"HTML Format", std::string(format)});
  }
  EXPECT_THAT(Handled(), IsEmpty());
  EXPECT_EQ(watcher.Stats(), (Stats{.SeqChanges = 2, .Reads = 0, .SelfWrites = 0, .Dispatched = 0}));
  EXPECT_EQ(clip.Reads(), 0u);

  clip.Copy("plain", {"HTML Format"});
  EXPECT_THAT(Handled(), ElementsAre("plain"));
}

TEST_F(WatcherTest, TextIsTrimmedAndEmptyReadsAreDropped) {
  struct Case {
    const char* copied;
    bool readFails;
    std::vector<std::string> dispatched;
  };
  const Case cases[] = {
      {"  hello world \r\n", false, {"hello world"}},
      {" \t\n ", false, {}},
      {"\u3000\u00a0", false, {}},  // Unicode white space too
      {"", false, {}},
      {"lost", true, {}},
  };
  StartListening();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copied);
    clip.SetReadsFail(c.readFails);
    const Stats before = watcher.Stats();
    clip.Copy(c.copied);
    EXPECT_THAT(Handled(), ElementsAreArray(c.dispatched));
    const Stats after = watcher.Stats();
    EXPECT_EQ(after.SeqChanges - before.SeqChanges, 1u);
    EXPECT_EQ(after.Reads - before.Reads, 1u);  // read, whatever came of it
    EXPECT_EQ(after.Dispatched - before.Dispatched, c.dispatched.size());
  }
}

TEST_F(WatcherTest, CaptureFilterAndHandlerRunWithoutTheLockHeld) {
  bool capture = false;
  int asked = 0;
  // Both call back into the watcher: that would deadlock if the mutex were held.
  watcher.SetCaptureFilter([&] {
    ++asked;
    watcher.SetSkipDuplicates(false);
    return capture;
  });
  watcher.SetHandler([&](const std::string& text) {
    watcher.SetCaptureFilter(nullptr);
    std::lock_guard lock(mu);
    handled.push_back(text);
    return true;
  });
  StartListening();

  clip.Copy("refused");
  EXPECT_THAT(Handled(), IsEmpty());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(clip.Reads(), 0u);  // refused before the read
  EXPECT_EQ(watcher.Stats(), (Stats{.SeqChanges = 1, .Reads = 0, .SelfWrites = 0, .Dispatched = 0}));

  capture = true;
  clip.Copy("taken");
  clip.Copy("no filter any more");
  EXPECT_THAT(Handled(), ElementsAre("taken", "no filter any more"));
  EXPECT_EQ(asked, 2);

  watcher.SetHandler(nullptr);
  clip.Copy("dropped");
  EXPECT_EQ(watcher.Stats().Dispatched, 2u);  // read, but nobody to hand it to
  EXPECT_EQ(watcher.Stats().Reads, 3u);
}

TEST_F(WatcherTest, StartAndStopAreIdempotent) {
  ASSERT_TRUE(watcher.Start().has_value());
  ASSERT_TRUE(watcher.Start().has_value());
  clip.WaitUntilListening();
  clip.Copy("a");
  EXPECT_THAT(Handled(), ElementsAre("a"));

  watcher.Stop();
  watcher.Stop();
  clip.Copy("while stopped");  // returns once the listener has left
  EXPECT_THAT(Handled(), IsEmpty());

  StartListening();  // a fresh loop: the change made while stopped is history
  clip.Copy("b");
  EXPECT_THAT(Handled(), ElementsAre("b"));

  runner.Shutdown();  // joins every task the watcher started
  EXPECT_EQ(clip.ListenerRuns(), 2u);
}

// The program writes while the listener thread reads and clears the marks of
// its writes; ThreadSanitizer checks that every read of a mark is ordered
// against its replacement. Which copies survive the interleaving is up to the
// scheduler, but a copy made after the last write is always recorded.
TEST_F(WatcherTest, OwnWritesWhileTheListenerHandlesCopies) {
  StartListening();
  constexpr int kRounds = 300;
  std::thread program([&] {
    for (int i = 0; i < kRounds; ++i) EXPECT_TRUE(watcher.WriteText("own " + std::to_string(i)).has_value());
  });
  for (int i = 0; i < kRounds; ++i) {
    clip.Copy("user " + std::to_string(i));
    (void)watcher.SelfWriteVisible();
  }
  program.join();
  clip.Copy("last");
  const auto recorded = Handled();
  ASSERT_THAT(recorded, Not(IsEmpty()));
  EXPECT_EQ(recorded.back(), "last");
}

TEST_F(WatcherTest, PollingFallBackLooksEveryHundredMilliseconds) {
  StartPolling();
  clip.Copy("a");
  runner.Advance(kPollInterval - 1ms);
  EXPECT_THAT(Handled(), IsEmpty());
  runner.Advance(1ms);
  EXPECT_THAT(Handled(), ElementsAre("a"));

  // Changes between two polls: only the content at the poll is seen.
  clip.Copy("b");
  clip.Copy("c");
  runner.Advance(kPollInterval);
  EXPECT_THAT(Handled(), ElementsAre("c"));
  runner.Advance(10 * kPollInterval);  // nothing changed: nothing noticed
  EXPECT_EQ(watcher.Stats(), (Stats{.SeqChanges = 2, .Reads = 2, .SelfWrites = 0, .Dispatched = 2}));

  watcher.Stop();
  runner.RunUntilIdle();
  clip.Copy("after stop");
  runner.Advance(1s);
  EXPECT_THAT(Handled(), IsEmpty());
}

// The sim clipboard with hooks that stage what happens around a write or the
// listener's set-up.
class StagedClipboard final : public platform::ClipboardPort {
 public:
  explicit StagedClipboard(SimClipboard& clip) : clip_(clip) {}

  std::function<void()> beforeWrite = [] {};
  std::function<void()> afterWrite = [] {};
  std::function<bool()> listener;  // replaces the sim's listener when set
  std::function<void()> duringPrivacyCheck = [] {};
  // The watcher's verdict on each change: the recorded text, or none.
  std::vector<std::optional<std::string>> settled;

  Result<> Init() override { return clip_.Init(); }
  uint32_t SequenceNumber() override { return clip_.SequenceNumber(); }
  bool HasPrivacyMarker() override {
    duringPrivacyCheck();
    return clip_.HasPrivacyMarker();
  }
  void ChangeSettled(uint32_t, std::optional<std::string_view> recorded) override { settled.emplace_back(recorded); }
  std::string ReadText() override { return clip_.ReadText(); }
  void WriteText(std::string_view text) override {
    beforeWrite();
    clip_.WriteText(text);
    afterWrite();
  }
  bool RunListener(std::stop_token stop, const std::function<void()>& onChange) override {
    return listener ? listener() : clip_.RunListener(stop, onChange);
  }

 private:
  SimClipboard& clip_;
};

class StagedWatcherTest : public WatcherTest {
 protected:
  StagedWatcherTest() {
    staged.SetHandler([this](const std::string& text) {
      std::lock_guard lock(mu);
      handled.push_back(text);
      return true;
    });
  }
  ~StagedWatcherTest() override { runner.Shutdown(); }  // before staged goes

  StagedClipboard port{clip};
  Watcher staged{port, runner};
};

// The clipboard keeps a text after its owner goes only when it is in the
// history: each change's verdict says so.
TEST_F(StagedWatcherTest, EachChangeEndsWithItsVerdict) {
  staged.SetHandler([](const std::string& text) { return text != "not stored"; });
  staged.SetSkipDuplicates(true);
  ASSERT_TRUE(staged.Start().has_value());
  clip.WaitUntilListening();
  struct Case {
    const char* copied;
    std::vector<std::string> formats;
    std::optional<std::string> recorded;
  };
  const Case cases[] = {
      {"  kept  ", {}, "kept"},
      {"kept", {}, "kept"},  // a skipped repeat of a kept text is still in the history
      {"not stored", {}, std::nullopt},
      {"not stored", {}, std::nullopt},
      {"secret", {std::string(platform::kViewerIgnoreFormat)}, std::nullopt},
      {"   ", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copied);
    port.settled.clear();
    clip.Copy(c.copied, c.formats);
    EXPECT_THAT(port.settled, ElementsAre(c.recorded));
  }
  port.settled.clear();
  ASSERT_TRUE(staged.WriteText("own write").has_value());
  clip.WaitUntilHandled();
  EXPECT_THAT(port.settled, ElementsAre(std::nullopt));
}

// A copy that replaces the content while the watcher asks about the previous
// one is read once, by the next round; read now as well, it would go twice.
TEST_F(StagedWatcherTest, NewerCopyWhileAskingAboutTheOlderIsReadOnce) {
  bool copied = false;
  port.duringPrivacyCheck = [&] {
    if (!std::exchange(copied, true)) clip.Copy("newer");
  };
  ASSERT_TRUE(staged.Start().has_value());
  clip.WaitUntilListening();
  clip.Copy("older");
  clip.WaitUntilHandled();
  EXPECT_THAT(Handled(), ElementsAre("newer"));
  EXPECT_THAT(port.settled, ElementsAre(std::nullopt, "newer"));
}

TEST_F(StagedWatcherTest, ChangeDuringFailedListenerSetUpIsCaughtByTheFirstPoll) {
  port.listener = [&] {
    clip.Copy("during set-up");
    return false;
  };
  ASSERT_TRUE(staged.Start().has_value());
  runner.WaitForSleepers(1);
  runner.Advance(kPollInterval);
  EXPECT_THAT(Handled(), ElementsAre("during set-up"));
}

// The listener handles the write's update before WriteText has returned: the
// update consumes the mark, and nothing may re-arm it afterwards.
TEST_F(StagedWatcherTest, UpdateHandledBeforeTheWriteReturnsLeavesNoMark) {
  port.afterWrite = [&] { clip.WaitUntilHandled(); };
  ASSERT_TRUE(staged.Start().has_value());
  clip.WaitUntilListening();
  ASSERT_TRUE(staged.WriteText("abc").has_value());
  EXPECT_EQ(staged.Stats().SelfWrites, 1u);
  EXPECT_FALSE(staged.SelfWriteVisible());

  runner.Advance(1s);
  clip.Copy("abc");  // the user copies the pasted text again
  EXPECT_THAT(Handled(), ElementsAre("abc"));
}

// A write that takes 300 ms: the window and the deadline count from its end.
TEST_F(StagedWatcherTest, WindowRunsFromTheEndOfASlowWrite) {
  port.beforeWrite = [&] { runner.clock().Advance(300ms); };
  ASSERT_TRUE(staged.Start().has_value());
  clip.WaitUntilListening();
  ASSERT_TRUE(staged.WriteText("abc").has_value());
  clip.WaitUntilHandled();
  runner.Advance(399ms);
  clip.Copy("abc");  // a second echo of the write
  EXPECT_THAT(Handled(), IsEmpty());
  EXPECT_EQ(staged.Stats().SelfWrites, 2u);

  clip.DropNextWrite();  // no update: the mark stays, visible for 400 ms after the write
  ASSERT_TRUE(staged.WriteText("def").has_value());
  runner.Advance(399ms);
  EXPECT_TRUE(staged.SelfWriteVisible());
  runner.Advance(1ms);
  EXPECT_FALSE(staged.SelfWriteVisible());
}

// A listener that ends without being stopped (a quit message, a retrieval
// error) must not end capture: the watcher says so and polls.
TEST_F(StagedWatcherTest, ListenerEndingOnItsOwnFallsBackToPolling) {
  testsupport::LogCapture log;
  port.listener = [&] {
    clip.Copy("while the listener went down");
    return true;
  };
  ASSERT_TRUE(staged.Start().has_value());
  runner.WaitForSleepers(1);
  EXPECT_TRUE(log.Has("clipwatcher: listener ended unexpectedly, polling every 100 ms"));
  runner.Advance(kPollInterval);
  clip.Copy("after");
  runner.Advance(kPollInterval);
  EXPECT_THAT(Handled(), ElementsAre("while the listener went down", "after"));

  staged.Stop();
  runner.RunUntilIdle();
  EXPECT_EQ(log.StartingWith("clipwatcher:").size(), 1u);  // a stop is no failure
}

TEST_F(WatcherTest, InitFailureIsTheOnlyError) {
  clip.SetInitError("clipboard unavailable");
  auto started = watcher.Start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().message, "clipboard unavailable");
  auto written = watcher.WriteText("abc");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, "clipboard unavailable");
  EXPECT_EQ(clip.Writes(), 0u);
  ASSERT_FALSE(watcher.ReadText().has_value());

  clip.SetInitError("");
  clip.Copy("  raw text ");
  EXPECT_EQ(watcher.ReadText().value(), "  raw text ");  // as it is on the clipboard
  clip.SetReadsFail(true);
  EXPECT_EQ(watcher.ReadText().value(), "");  // a failed read is no error
  StartListening();  // nothing was left half-started
  runner.Shutdown();
  EXPECT_EQ(clip.ListenerRuns(), 1u);
}

}  // namespace
}  // namespace kv::clipwatcher
