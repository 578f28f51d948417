// The X11 clipboard behind the real watcher, against other X clients.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/thread_task_runner.h"
#include "clipwatcher/watcher.h"
#include "platform/linux/clipboard.h"
#include "../../support/log_capture.h"
#include "ports_fixture.h"

namespace kv::desktoptest {
namespace {

class ClipboardTest : public PortsTest {
 protected:
  void SetUp() override {
    PortsTest::SetUp();
    if (HasFatalFailure()) return;
    watcher_.SetHandler([this](const std::string& text) {
      std::lock_guard lock(mu_);
      ++captured_[text];
      order_.push_back(text);
      return !unrecorded_.contains(text);
    });
    ASSERT_TRUE(watcher_.Start().has_value());
  }
  void TearDown() override {
    watcher_.Stop();
    runner_.Shutdown();
  }

  uint64_t Dispatched() { return watcher_.Stats().Dispatched; }
  int Captured(const std::string& text) {
    std::lock_guard lock(mu_);
    return captured_[text];
  }
  std::vector<std::string> Order() {
    std::lock_guard lock(mu_);
    return order_;
  }
  // What the watcher saw, for a failure that comes only under load.
  std::string Seen() {
    const clipwatcher::Stats stats = watcher_.Stats();
    std::string seen = "sequence changes " + std::to_string(stats.SeqChanges) + ", reads " +
                       std::to_string(stats.Reads) + ", dispatched " + std::to_string(stats.Dispatched) + ":";
    for (const std::string& text : Order()) seen += " \"" + text.substr(0, 40) + "\"";
    return seen;
  }
  // A later foreign copy that arrived proves the earlier change was handled.
  void CopyAndWait(const std::string& text) {
    ASSERT_TRUE(session().CopyWithXclip(text));
    ASSERT_TRUE(XSession::WaitUntil([&] { return Captured(text) > 0; })) << "not captured: " << text.size() << " bytes";
  }

  platform::x11::X11Clipboard clipboard_;
  ThreadTaskRunner runner_;
  clipwatcher::Watcher watcher_{clipboard_, runner_};
  std::mutex mu_;
  std::map<std::string, int> captured_;
  std::vector<std::string> order_;
  std::set<std::string> unrecorded_;  // texts the handler does not keep (a secret not stored)
};

TEST_F(ClipboardTest, ForeignCopiesReachTheWatcherOnceEach) {
  CopyAndWait("first copy");
  CopyAndWait("zweite Kopie – 第二");
  EXPECT_EQ(Order(), (std::vector<std::string>{"first copy", "zweite Kopie – 第二"}));
}

TEST_F(ClipboardTest, CopyWithThePasswordManagerHintIsNotRead) {
  auto app = session().StartEntryApp();
  ASSERT_TRUE(app);
  uint32_t before = clipboard_.SequenceNumber();
  ASSERT_TRUE(app->Copy("hunter2", /*secret=*/true));
  ASSERT_TRUE(XSession::WaitUntil([&] { return clipboard_.SequenceNumber() != before; }));
  EXPECT_TRUE(clipboard_.HasPrivacyMarker());

  // A plain copy by the same client carries no marker.
  ASSERT_TRUE(app->Copy("plain text"));
  ASSERT_TRUE(XSession::WaitUntil([&] { return Captured("plain text") == 1; })) << Seen();
  EXPECT_FALSE(clipboard_.HasPrivacyMarker());
  EXPECT_EQ(Captured("hunter2"), 0);
}

TEST_F(ClipboardTest, OwnWriteIsKeptOwnedAndNotRecorded) {
  ASSERT_TRUE(watcher_.WriteText("written by us").has_value());
  ASSERT_TRUE(XSession::WaitUntil([&] { return watcher_.Stats().SelfWrites == 1; }));
  EXPECT_EQ(session().ClipboardText(), "written by us");
  // A different text right after our own write is a foreign copy, inside the own-write window or not.
  CopyAndWait("then a foreign copy");
  EXPECT_EQ(Order(), (std::vector<std::string>{"then a foreign copy"}));
}

// A paste waits for this count: only another client's fetch may move it,
// and the newest own write is what that client gets.
TEST_F(ClipboardTest, OwnWritesCountTheFetchesOfOtherClientsOnly) {
  ASSERT_TRUE(watcher_.WriteText("older write").has_value());
  ASSERT_TRUE(watcher_.WriteText("newest write").has_value());
  ASSERT_TRUE(XSession::WaitUntil([&] { return watcher_.Stats().SelfWrites >= 1; }));
  EXPECT_EQ(clipboard_.OwnWriteFetches(), 0u) << "the watcher's own reads are no fetch";
  EXPECT_EQ(clipboard_.ReadText(), "newest write");
  EXPECT_EQ(clipboard_.OwnWriteFetches(), 0u);

  EXPECT_EQ(session().ClipboardText(), "newest write");
  EXPECT_EQ(clipboard_.OwnWriteFetches(), 1u);

  // Once another client owns the clipboard its text is read, not the old own write.
  CopyAndWait("a foreign copy");
  EXPECT_EQ(clipboard_.ReadText(), "a foreign copy");
  EXPECT_EQ(clipboard_.OwnWriteFetches(), 1u);
}

TEST_F(ClipboardTest, LargeTextArrivesWhole) {
  std::string big;
  big.reserve(5 * 1024 * 1024);
  for (size_t i = 0; big.size() < 5 * 1024 * 1024 - 64; ++i) big += "line " + std::to_string(i) + " äöü 中文\n";
  big.append(5 * 1024 * 1024 - big.size(), 'x');  // whole characters up to exactly 5 MiB
  ASSERT_TRUE(session().CopyWithXclip(big));
  ASSERT_TRUE(XSession::WaitUntil([&] { return !Order().empty(); }));
  EXPECT_EQ(Order().front().size(), big.size());
  EXPECT_TRUE(Order().front() == big);
}

TEST_F(ClipboardTest, OwnersThatAnswerEveryTargetAreNotTakenForSecrets) {
  // xclip hands its text out under any target name, the hint's included.
  CopyAndWait("secret");
  EXPECT_FALSE(clipboard_.HasPrivacyMarker());
}

TEST_F(ClipboardTest, EverythingEmptyWhenNobodyOwnsTheClipboard) {
  EXPECT_EQ(clipboard_.ReadText(), "");
  EXPECT_FALSE(clipboard_.HasPrivacyMarker());
}

// X11 drops a selection with its owner: what was recorded stays on offer.
TEST_F(ClipboardTest, RecordedTextOutlivesItsOwner) {
  std::string large;
  for (size_t i = 0; large.size() < 3 * 1024 * 1024; ++i) large += "piece " + std::to_string(i) + " äöü 中文 ";
  large += "end";
  enum class End { Killed, QuitAtOnce };
  struct Case {
    const char* name;
    std::string text;
    End end;
  };
  const Case cases[] = {
      {"killed after the copy was read", "copied, then the program crashed", End::Killed},
      // The text stays as copied, not as recorded (trimmed).
      {"text with surrounding space", "  indented line  ", End::Killed},
      {"a large text (served in increments)", large, End::Killed},
      // Quitting hands the copy over before the watcher may even have read it.
      {"quit right after copying", "copied, then the program quit", End::QuitAtOnce},
  };
  auto target = session().StartEntryApp("kv-target");
  ASSERT_TRUE(target);
  uint64_t dispatched = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = session().StartEntryApp("kv-source");
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->Copy(c.text));
    if (c.end == End::Killed) {
      ASSERT_TRUE(XSession::WaitUntil([&] { return Dispatched() == dispatched + 1; })) << Seen();
      // Killed before the watcher's verdict may have reached the clipboard.
      ASSERT_EQ(::kill(source->pid(), SIGKILL), 0);
    } else {
      ASSERT_TRUE(source->Quit());
    }
    ASSERT_TRUE(XSession::WaitUntil([&] { return session().ClipboardText() == c.text; }))
        << "clipboard holds \"" << session().ClipboardText().value_or("nothing").substr(0, 60) << "\"";
    EXPECT_EQ(Dispatched(), ++dispatched) << "a kept text is not a new copy";
    source.reset();
  }

  // What is kept pastes like any copy.
  ASSERT_TRUE(session().Tool({"xdotool", "windowactivate", "--sync", std::to_string(target->window())}));
  ASSERT_TRUE(session().Tool({"xdotool", "key", "ctrl+v"}));
  EXPECT_TRUE(target->WaitForText("copied, then the program quit")) << target->Text();
}

TEST_F(ClipboardTest, CopiesNotRecordedDieWithTheirOwner) {
  struct Case {
    const char* name;
    bool secret;
  };
  const Case cases[] = {{"marked by a password manager", true}, {"not kept by the capture handler", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = session().StartEntryApp("kv-source");
    ASSERT_TRUE(source);
    const std::string text = std::string("not to be kept: ") + c.name;
    {
      std::lock_guard lock(mu_);
      unrecorded_.insert(text);
    }
    ASSERT_TRUE(source->Copy(text, c.secret));
    // The hand-over at exit waits for the watcher's verdict.
    ASSERT_TRUE(source->Quit());
    EXPECT_TRUE(XSession::WaitUntil([&] { return session().ClipboardText().value_or("").empty(); }))
        << "still on the clipboard";
  }
  EXPECT_EQ(Captured("not to be kept: marked by a password manager"), 0);
}

// Older programs put UTF-8 bytes under targets that do not say so.
TEST_F(ClipboardTest, TextUnderUndeclaredTargetsIsReadAsUtf8WhenItIsUtf8) {
  struct Case {
    const char* target;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"STRING", "Grüße aus 東京", "Grüße aus 東京"},
      {"text/plain", "naïve café", "naïve café"},
      {"STRING", "Gr\xFC\xDF" "e in Latin-1", "Grüße in Latin-1"},
  };
  auto source = session().StartEntryApp("kv-source");
  ASSERT_TRUE(source);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_TRUE(source->CopyAs(c.target, c.bytes));
    EXPECT_TRUE(XSession::WaitUntil([&] { return Captured(c.text) == 1; })) << Seen();
  }
}

TEST_F(ClipboardTest, OwnerThatNeverAnswersCostsItsOwnCopyOnly) {
  testsupport::LogCapture log;
  auto stuck = session().StartEntryApp("kv-stuck");
  ASSERT_TRUE(stuck);
  const uint64_t before = watcher_.Stats().SeqChanges;
  ASSERT_TRUE(stuck->CopyAndHang("never handed out"));
  ASSERT_TRUE(XSession::WaitUntil([&] { return watcher_.Stats().SeqChanges > before; }));
  // The user goes on copying while the stuck owner is being asked.
  for (const char* text : {"one second later", "two seconds later", "three seconds later"}) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    CopyAndWait(text);
  }
  EXPECT_EQ(Order(), (std::vector<std::string>{"one second later", "two seconds later", "three seconds later"}));
  const auto lines = log.Lines();
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.ends_with("its owner did not answer"); }),
            1)
      << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace kv::desktoptest
