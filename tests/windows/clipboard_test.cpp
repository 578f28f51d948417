// The clipboard port under the real watcher, against the system clipboard,
// with another process doing the copies.
#include "platform/windows/clipboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
      return true;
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

  // xclip owns the X CLIPBOARD with the text until Wine takes it back for
  // the next Win32 copy.
  static bool copyOnX(const std::wstring& printfText) {
    return testing::StartHostShell(L"printf '" + printfText + L"' | xclip -selection clipboard");
  }

  // What was captured from the first capture of `first` on.
  std::vector<std::string> textsFrom(const std::string& first) {
    std::lock_guard lock(mu);
    return {std::ranges::find(captured, first), captured.end()};
  }

  bool waitForText(const std::string& text, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, limit, [&] { return std::ranges::find(captured, text) != captured.end(); });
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

// A copy in an X program, through Wine's clipboard bridge, read once and as
// UTF-8. After an X copy the bridge imports the next one once; after a Win32
// program owned the clipboard it imports the X copy twice, and when the
// watcher wakes between the two imports it sees two sequence numbers: only
// skipping duplicates keeps that to one.
TEST_F(WinClipboardTest, ACopyOnTheXSideReachesTheWatcherOnce) {
  startListening();
  const struct {
    const char* name;
    bool copyOnXBefore;
    bool skipDuplicates;
    std::wstring printfText;  // printf's format: UTF-8 in octal, so that no locale is involved
    std::string want;
  } cases[] = {
      {"after an X copy", true, false, L"X side \\345\\211\\252\\350\\264\\264\\346\\235\\277",
       "X side 剪贴板"},
      {"after a Win32 copy", false, true, L"X side again", "X side again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watcher.SetSkipDuplicates(true);
    if (c.copyOnXBefore) {
      // The first X copy after a Win32 one is imported twice; the second X
      // copy waits for both imports to be over.
      for (const char* warmUp : {"X warm-up 1", "X warm-up 2"}) {
        ASSERT_TRUE(copyOnX(Widen(warmUp)));
        ASSERT_TRUE(waitForText(warmUp));
      }
    } else {
      ASSERT_EQ(copy(L"Win32 before"), 0);
      ASSERT_TRUE(waitForText("Win32 before"));
    }
    watcher.SetSkipDuplicates(c.skipDuplicates);
    ASSERT_TRUE(copyOnX(c.printfText));
    ASSERT_TRUE(waitForText(c.want)) << "the X copy never reached the watcher";
    // A later copy shows that nothing else was dispatched in between.
    const std::string after = c.want + " after";
    ASSERT_EQ(copy(Widen(after)), 0);
    ASSERT_TRUE(waitForText(after));
    EXPECT_THAT(textsFrom(c.want), ElementsAre(c.want, after));
  }
}

// The markers password tools and private browser windows set: some count by
// their presence, two only when they hold the DWORD 0.
TEST_F(WinClipboardTest, ACopyCarryingAPrivacyMarkerIsNotRead) {
  startListening();
  const struct {
    std::wstring marker;  // the writer's argument: "Name" or "Name=DWORD"
    bool privateCopy;
  } cases[] = {
      {Widen(kExcludeFromMonitorFormat), true},
      {Widen(kViewerIgnoreFormat), true},
      {std::wstring(kCanIncludeInHistoryFormat) + L"=0", true},
      {std::wstring(kCanUploadToCloudFormat) + L"=0", true},
      {std::wstring(kCanIncludeInHistoryFormat) + L"=1", false},
      {std::wstring(kCanUploadToCloudFormat) + L"=1", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string marker = Narrow(c.marker);
    const std::string text = "copy " + std::to_string(++n) + " with " + marker;
    // Read by the watcher only: a second reader in this process would contend
    // with it for the open clipboard.
    ASSERT_EQ(copy(Widen(text), c.marker), 0) << marker;
    // A plain copy after it shows whether the marked one was read.
    const std::string after = "plain " + std::to_string(n);
    ASSERT_EQ(copy(Widen(after)), 0);
    ASSERT_TRUE(waitForText(after)) << marker;
    EXPECT_EQ(std::ranges::count(capturedTexts(), text), c.privateCopy ? 0 : 1) << marker;
  }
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
