#include "services/paste_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "scenario/desk.h"

namespace kv::services {
namespace {

using namespace std::chrono_literals;
using scenario::Args;
using scenario::Desk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace vk = platform::vk;

class PasteSequenceTest : public ::testing::Test {
 protected:
  // Starts a paste as a task of its own, as the shell's worker would.
  void StartPaste(std::string text) {
    desk.runner.Start([this, text = std::move(text)](std::stop_token) {
      const Result<> r = desk.paste.pasteToFocus(text);
      ++finished;
      ok = ok && r.has_value();
    });
  }

  // The user's Control+V, without waiting for anything it starts.
  void TapControlV() {
    desk.keyboard.Press(vk::kControl);
    desk.keyboard.Press(vk::kV);
    desk.keyboard.Release(vk::kV);
    desk.keyboard.Release(vk::kControl);
  }

  std::vector<platform::KeyEvent> KeyDowns() const {
    std::vector<platform::KeyEvent> downs;
    for (const auto& e : desk.keyboard.Events()) {
      if (!e.keyUp) downs.push_back(e);
    }
    return downs;
  }

  Desk desk;
  std::atomic<int> finished{0};
  std::atomic<bool> ok{true};
};

TEST_F(PasteSequenceTest, PinnedPanelStaysAndTheFocusStillGoesBack) {
  desk.Copy("hello");
  desk.TogglePanel();
  desk.Must("QueueService.SetPinWindow", Args(true));
  ASSERT_NE(desk.desktop.ForegroundWindow(), desk.editor);

  StartPaste("hello");
  desk.Advance(1s);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(desk.PanelVisible());
  EXPECT_EQ(desk.desktop.ForegroundWindow(), desk.editor);
  EXPECT_EQ(desk.EditorText(), "hello");
}

TEST_F(PasteSequenceTest, ClosedRememberedWindowStillGetsTheKeysSent) {
  desk.TogglePanel();
  desk.desktop.CloseWindow(desk.editor);
  StartPaste("hello");
  desk.Advance(1s);
  EXPECT_TRUE(ok);
  EXPECT_THAT(KeyDowns(), ElementsAre(platform::KeyEvent{vk::kControl, false, true},
                                      platform::KeyEvent{vk::kV, false, true}));
}

TEST_F(PasteSequenceTest, TriggerStaysOffUntil200msAfterTheKeystrokes) {
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy("queued");

  StartPaste("pasted");  // the keys go at 10 ms, the trigger comes back at 225 ms
  desk.Advance(100ms);
  EXPECT_TRUE(desk.hook.cmdVSuppressed());
  TapControlV();  // an ordinary paste of what the sequence wrote
  desk.Advance(120ms);
  EXPECT_TRUE(desk.hook.cmdVSuppressed());
  desk.Advance(10ms);
  EXPECT_FALSE(desk.hook.cmdVSuppressed());
  EXPECT_EQ(desk.queue.Len(), 1) << "no queue paste during the sequence";
  EXPECT_EQ(desk.EditorText(), "pastedpasted");

  TapControlV();  // now the queue's trigger takes it
  desk.Advance(1s);
  EXPECT_EQ(desk.EditorText(), "pastedpastedqueued");
}

TEST_F(PasteSequenceTest, OverlappingSequencesKeepTheTriggerOffUntilTheLastEnds) {
  StartPaste("first");  // ends at 225 ms
  desk.Advance(100ms);
  StartPaste("second");  // ends at 325 ms
  desk.Advance(150ms);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(desk.hook.cmdVSuppressed()) << "the second paste is still landing";
  desk.Advance(100ms);
  EXPECT_EQ(finished, 2);
  EXPECT_FALSE(desk.hook.cmdVSuppressed());
}

TEST_F(PasteSequenceTest, PlainPasteRewritesTheClipboardTextAndPastesIt) {
  desk.clipboard.Copy("  rich text\n", {"HTML Format", "Rich Text Format"});
  desk.clipboard.WaitUntilHandled();
  const auto writes = desk.clipboard.Writes();

  EXPECT_EQ(desk.Must("ClipService.PastePlainText"), shell::Json());
  EXPECT_EQ(desk.clipboard.Writes(), writes + 1);
  EXPECT_EQ(desk.clipboard.Text(), "  rich text\n") << "written back untrimmed";
  EXPECT_EQ(desk.EditorText(), "  rich text\n");
}

TEST_F(PasteSequenceTest, PlainPasteOfBlankClipboardFailsWithoutKeys) {
  for (const char* blank : {"", " \r\n\t "}) {
    desk.clipboard.Copy(blank);
    desk.clipboard.WaitUntilHandled();
    const auto result = desk.Call("ClipService.PastePlainText");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "剪贴板没有文本");
  }
  EXPECT_THAT(KeyDowns(), IsEmpty());
  EXPECT_FALSE(desk.hook.cmdVSuppressed());
}

}  // namespace
}  // namespace kv::services
