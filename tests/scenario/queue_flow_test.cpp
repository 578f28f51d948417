// Queue mode end to end: copies in an editor fill the queue, Control+V in
// the editor (taken by the keyboard hook) pastes it out entry by entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <thread>

#include "scenario/desk.h"
#include "store/settings_keys.h"

namespace kv::scenario {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::string_view kDrainedToast = "队列已清空 · 已退出队列模式";

std::vector<std::string> Contents(const std::vector<Json>& items) {
  std::vector<std::string> out;
  for (const Json& item : items) out.push_back(item["content"].get<std::string>());
  return out;
}

struct ModeCase {
  std::string mode;
  // The clipboard after each of the three copies, and the paste order.
  std::vector<std::string> clipboardAfterCopies;
  std::vector<std::string> pasteOrder;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.mode; }

class QueueFlow : public ::testing::TestWithParam<ModeCase> {
 protected:
  // The user turns queue mode on in the pinned panel, then works in the editor.
  void SetUp() override {
    desk.TogglePanel();
    desk.Must("QueueService.SetPinWindow", Args(true));
    desk.Must("QueueService.SetMode", Args(GetParam().mode));
    desk.Must("QueueService.Enable", Args(true));
    desk.ClickEditor();
    ASSERT_TRUE(desk.PanelVisible());
  }

  Desk desk;
};

TEST_P(QueueFlow, CopiesQueueAndControlVPastesThemOutUntilQueueModeEnds) {
  const ModeCase& c = GetParam();
  std::vector<std::string> clipboardAfterCopies;
  for (const char* text : {"a", "b", "c"}) {
    desk.Copy(text);
    clipboardAfterCopies.push_back(desk.clipboard.Text());
  }
  EXPECT_EQ(clipboardAfterCopies, c.clipboardAfterCopies);
  const std::vector<Json> enqueued = desk.Delivered("queue:enqueued");
  EXPECT_EQ(Contents(enqueued), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(enqueued.back(), (Json{{"id", 3}, {"content", "c"}, {"index", 2}}));
  EXPECT_EQ(Contents(desk.Must("QueueService.ListQueue")), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_THAT(desk.History(), ElementsAre("c", "b", "a"));

  std::string pasted;
  for (size_t i = 0; i < 3; ++i) {
    desk.PressControlV();
    pasted += c.pasteOrder[i];
    EXPECT_EQ(desk.EditorText(), pasted);
    if (i < 2) {
      EXPECT_TRUE(desk.Must("QueueService.IsEnabled").get<bool>());
      EXPECT_EQ(desk.clipboard.Text(), c.pasteOrder[i + 1]) << "the clipboard holds the next entry";
    }
  }

  EXPECT_THAT(desk.EditorChords(), ElementsAre("Control+V", "Control+V", "Control+V"));
  EXPECT_EQ(Contents(desk.Delivered("queue:pasted")), c.pasteOrder);
  EXPECT_FALSE(desk.Must("QueueService.IsEnabled").get<bool>());
  EXPECT_EQ(desk.Must("QueueService.NextIndex"), -1);
  EXPECT_EQ(desk.store->GetBoolSetting(store::keys::kQueueEnabled, true).value, false);
  EXPECT_EQ(desk.ToastTexts().back(), kDrainedToast);
  EXPECT_EQ(desk.Delivered("queue:changed").back(), Json::array());
  // Pastes are the program's own writes: nothing new in the history.
  EXPECT_THAT(desk.History(), ElementsAre("c", "b", "a"));
  EXPECT_TRUE(desk.PanelVisible()) << "a pinned panel stays up while the queue pastes";

  // With queue mode off, Control+V is the editor's own paste again.
  desk.PressControlV();
  pasted += c.pasteOrder[2];
  EXPECT_EQ(desk.EditorText(), pasted);

  // Paste-previous survives the drain.
  desk.Must("QueueService.PastePrevious");
  pasted += c.pasteOrder[2];
  EXPECT_EQ(desk.EditorText(), pasted);
  EXPECT_FALSE(desk.Must("QueueService.IsEnabled").get<bool>());
}

INSTANTIATE_TEST_SUITE_P(Modes, QueueFlow,
                         ::testing::Values(ModeCase{"fifo", {"a", "a", "a"}, {"a", "b", "c"}},
                                           ModeCase{"lifo", {"a", "b", "c"}, {"c", "b", "a"}}),
                         [](const auto& test) { return test.param.mode; });

// A port that takes Control+V ahead of time (an X11 grab) must hear at once
// that the queue now wants it: a quick Control+V right after the copy would
// otherwise reach the application as an ordinary paste.
TEST(QueueFlowTrigger, ACopyIntoTheQueueAsksTheHookAgain) {
  Desk desk;
  desk.Must("QueueService.Enable", Args(true));
  const int signals = desk.keyboardHook.InterestSignals();
  desk.Copy("one");
  EXPECT_GT(desk.keyboardHook.InterestSignals(), signals);
}

TEST(QueueFlowHidden, WhileThePanelSleepsTheQueueWorksWithoutListEvents) {
  Desk desk;
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy("one");
  desk.Copy("two");
  EXPECT_EQ(desk.clipboard.Text(), "one");
  EXPECT_THAT(desk.ToastTexts(), ElementsAre("✓  已入队 #1 · one", "✓  已入队 #2 · two"));

  desk.PressControlV();
  desk.PressControlV();
  EXPECT_EQ(desk.EditorText(), "onetwo");
  EXPECT_THAT(desk.Delivered("queue:enqueued"), IsEmpty());
  EXPECT_THAT(desk.Delivered("queue:pasted"), IsEmpty());
  EXPECT_THAT(desk.Delivered("history:added"), IsEmpty());
  EXPECT_EQ(desk.ToastTexts().back(), kDrainedToast);

  // Shown again, the page reloads what it missed through the calls.
  desk.TogglePanel();
  EXPECT_EQ(desk.Delivered("panel:shown").back(), true);
  EXPECT_EQ(desk.Must("QueueService.ListQueue"), Json::array());
  EXPECT_THAT(desk.History(), ElementsAre("two", "one"));
}

// Quick copies while the queue writes its head back after each one: every
// copy is the user's, none may pass for the program's own write.
TEST(QueueFlowQuickCopies, EveryCopyFiftyMillisecondsApartIsKeptInOrder) {
  for (const bool queueOn : {true, false}) {
    SCOPED_TRACE(queueOn ? "queue on" : "queue off");
    Desk desk;
    if (queueOn) desk.Must("QueueService.Enable", Args(true));
    std::vector<std::string> copied;
    for (int i = 1; i <= 20; ++i) {
      copied.push_back("copy " + std::to_string(i));
      desk.clipboard.Copy(copied.back());
      desk.Advance(50ms);
    }
    const std::vector<std::string> newestFirst(copied.rbegin(), copied.rend());
    EXPECT_THAT(desk.History(), ElementsAreArray(newestFirst));
    const std::vector<std::string> queued = Contents(desk.Must("QueueService.ListQueue"));
    if (queueOn) {
      EXPECT_EQ(queued, copied);
      EXPECT_EQ(desk.clipboard.Text(), "copy 1") << "the clipboard holds the head";
    } else {
      EXPECT_THAT(queued, IsEmpty());
    }
  }
}

// Two Control+V a moment apart: the second paste waits for the first, so
// every entry taken from the queue is the one pasted; a press for which the
// queue has run empty meanwhile is the editor's ordinary paste.
TEST(QueueFlowQuickPastes, TwoControlVTogetherPasteTwoEntriesInTurn) {
  const struct {
    std::vector<std::string> queued;
    std::string editor;
    size_t queuePastes;
    std::vector<std::string> left;
  } cases[] = {
      {{"a", "b", "c"}, "ab", 2, {"c"}},
      {{"a"}, "aa", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.editor);
    Desk desk;
    desk.Must("QueueService.Enable", Args(true));
    for (const std::string& text : c.queued) desk.Copy(text);

    // The UI thread is busy for a moment, so the first paste is still on its
    // way (hiding the panel) when the second Control+V comes.
    std::promise<void> uiBusy, uiFree;
    std::thread busyUi([&] {
      desk.shell.RunOnUIThreadAndWait([&] {
        uiBusy.set_value();
        uiFree.get_future().wait();
      });
    });
    uiBusy.get_future().wait();
    desk.keyboard.Press(platform::vk::kControl);
    desk.keyboard.Press(platform::vk::kV);
    desk.keyboard.Release(platform::vk::kV);
    desk.keyboard.Press(platform::vk::kV);
    desk.keyboard.Release(platform::vk::kV);
    desk.keyboard.Release(platform::vk::kControl);
    uiFree.set_value();
    busyUi.join();
    desk.Advance(2s);

    EXPECT_EQ(desk.EditorText(), c.editor);
    EXPECT_EQ(desk.log.StartingWith("queue: removed pasted item").size(), c.queuePastes);
    EXPECT_EQ(Contents(desk.Must("QueueService.ListQueue")), c.left);
    EXPECT_THAT(desk.EditorChords(), ElementsAre("Control+V", "Control+V"));
  }
}

TEST(QueueFlowLog, PastesAreLoggedWithoutTheirText) {
  Desk desk;
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy("secret-ish words");
  desk.Copy("more words");
  desk.PressControlV();
  const std::vector<std::string> lines = desk.log.Lines();
  EXPECT_THAT(lines, ::testing::Contains("queue: removed pasted item id=1, remaining 1"));
  EXPECT_THAT(lines, ::testing::Contains("queue: clipboard synced to item id=2 (1 in queue)"));
  for (const std::string& line : lines) EXPECT_EQ(line.find("words"), std::string::npos) << line;
}

}  // namespace
}  // namespace kv::scenario
