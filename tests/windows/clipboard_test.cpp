// The clipboard port under the real watcher, against the system clipboard,
// with another process doing the copies.
#include "platform/windows/clipboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread_task_runner.h"
#include "clipwatcher/watcher.h"
#include "platform/windows/win_text.h"
#include "win_test_support.h"

namespace kv::platform::windows {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class WinClipboardTest : public ::testing::Test {
 protected:
  WinClipboardTest() {
    watcher.SetSkipDuplicates(true);
    watcher.SetHandler([this](const std::string& text) {
      std::lock_guard lock(mu);
      captured.push_back(text);
      changed.notify_all();
    });
  }

  ~WinClipboardTest() override {
    watcher.Stop();
    runner.Shutdown();
  }

  // Starts the watcher and waits until its listener hears copies: copies
  // made before it took its first sequence number are not news to it.
  void startListening() {
    ASSERT_TRUE(watcher.Start().has_value());
    bool heard = false;
    for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
      ASSERT_EQ(copy(L"warm-up"), 0);
      heard = waitForCaptured(1, 500ms);
    }
    ASSERT_TRUE(heard) << "the listener never reported a copy";
    std::lock_guard lock(mu);
    captured.clear();
  }

  static int copy(const std::wstring& text, const std::wstring& marker = L"") {
    return testing::RunProgram(KELVARINE_CLIPBOARD_WRITER, L"\"" + text + L"\"" + (marker.empty() ? L"" : L" " + marker));
  }

  bool waitForCaptured(size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, limit, [&] { return captured.size() >= count; });
  }

  std::vector<std::string> capturedTexts() {
    std::lock_guard lock(mu);
    return captured;
  }

  WinClipboard clipboard;
  ThreadTaskRunner runner;
  clipwatcher::Watcher watcher{clipboard, runner};
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::string> captured;
};

TEST_F(WinClipboardTest, ACopyByAnotherProgramReachesTheWatcherOnce) {
  startListening();
  const auto dispatchedBefore = watcher.Stats().Dispatched;
  ASSERT_EQ(copy(L"剪贴板 first"), 0);
  ASSERT_TRUE(waitForCaptured(1));
  // A later copy shows that nothing else was dispatched in between.
  ASSERT_EQ(copy(L"second"), 0);
  ASSERT_TRUE(waitForCaptured(2));
  EXPECT_THAT(capturedTexts(), ElementsAre("剪贴板 first", "second"));
  EXPECT_EQ(watcher.Stats().Dispatched, dispatchedBefore + 2);
}

TEST_F(WinClipboardTest, ACopyCarryingAPrivacyFormatIsNotRead) {
  startListening();
  const auto readsBefore = watcher.Stats().Reads;
  for (std::string_view format : {kExcludeFromMonitorFormat, kViewerIgnoreFormat}) {
    ASSERT_EQ(copy(L"secret", Widen(format)), 0);
    EXPECT_TRUE(clipboard.HasPrivacyMarker()) << format;
  }
  ASSERT_EQ(copy(L"plain"), 0);
  ASSERT_TRUE(waitForCaptured(1));
  EXPECT_THAT(capturedTexts(), ElementsAre("plain"));
  EXPECT_EQ(watcher.Stats().Reads, readsBefore + 1);
  EXPECT_FALSE(clipboard.HasPrivacyMarker());
}

TEST_F(WinClipboardTest, TheProgramsOwnWriteIsNotRecorded) {
  startListening();
  ASSERT_TRUE(watcher.WriteText("mine 自己").has_value());
  EXPECT_EQ(watcher.ReadText(), "mine 自己");
  ASSERT_TRUE(testing::PumpUntil([&] { return watcher.Stats().SelfWrites >= 1; }));
  // A foreign copy after the self-write window is news again.
  ASSERT_TRUE(testing::PumpUntil([&] { return !watcher.SelfWriteVisible(); }));
  ASSERT_EQ(copy(L"theirs"), 0);
  ASSERT_TRUE(waitForCaptured(1));
  EXPECT_THAT(capturedTexts(), ElementsAre("theirs"));
}

TEST(WinClipboardPortTest, TextRoundTripsAndEachWriteAdvancesTheSequence) {
  WinClipboard clipboard;
  ASSERT_TRUE(clipboard.Init().has_value());
  const uint32_t before = clipboard.SequenceNumber();
  clipboard.WriteText("line one\r\n第二行 ✓");
  EXPECT_NE(clipboard.SequenceNumber(), before);
  EXPECT_EQ(clipboard.ReadText(), "line one\r\n第二行 ✓");
}

}  // namespace
}  // namespace kv::platform::windows
