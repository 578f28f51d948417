#include "services/queue_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scenario/desk.h"
#include "store/settings_keys.h"

namespace kv::services {
namespace {

using scenario::Args;
using scenario::Desk;
using shell::Json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view kToken = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";

std::vector<std::string> Contents(const Json& items) {
  std::vector<std::string> out;
  for (const Json& item : items) out.push_back(item["content"].get<std::string>());
  return out;
}

class QueueServiceTest : public ::testing::Test {
 protected:
  // The panel stays up (pinned), so the queue's events reach the page.
  void ShowPinnedPanel() {
    desk.TogglePanel();
    desk.Must("QueueService.SetPinWindow", Args(true));
    desk.ClickEditor();
  }

  std::string CallError(const std::string& method, Json args = Json::array()) {
    const auto result = desk.Call(method, std::move(args));
    return result ? "<no error>" : result.error().message;
  }

  std::vector<std::string> Queued() { return Contents(desk.Must("QueueService.ListQueue")); }

  Desk desk;
};

TEST_F(QueueServiceTest, ErrorTexts) {
  struct Case {
    const char* method;
    Json args;
    bool queueOn;
    std::string error;
  };
  const Case cases[] = {
      {"QueueService.PasteQueueHead", Json::array(), true, "queue is empty"},
      {"QueueService.PasteNext", Json::array(), true, "queue is empty"},
      {"QueueService.UndoLast", Json::array(), true, "queue is empty"},
      {"QueueService.UndoLast", Json::array(), false, "queue is disabled"},
      {"QueueService.ImportFromClipboard", Json::array(), false, "queue is disabled"},
      {"QueueService.RestoreLastPasted", Json::array(), true, "没有可恢复的粘贴项"},
      {"QueueService.PastePrevious", Json::array(), true, "没有可粘贴的上一项"},
      {"QueueService.MergeAndCopy", Json::array(), true, "队列为空"},
      {"QueueService.RemoveFromQueue", Args(0), true, "invalid queue index"},
      {"QueueService.RemoveFromQueue", Args(-1), true, "invalid queue index"},
      {"QueueService.ReorderQueue", Args(0, 1), true, "invalid reorder indices"},
  };
  for (const Case& c : cases) {
    desk.Must("QueueService.Enable", Args(c.queueOn));
    EXPECT_EQ(CallError(c.method, c.args), c.error) << c.method << " " << c.args.dump();
  }
  EXPECT_THAT(desk.keyboard.ChordsReceived(desk.editor), IsEmpty());
}

TEST_F(QueueServiceTest, EditingTheQueueKeepsTheClipboardOnTheHead) {
  desk.Must("QueueService.Enable", Args(true));
  for (const char* text : {"a", "b", "c", "d"}) desk.Copy(text);

  desk.Must("QueueService.ReorderQueue", Args(3, 0));
  EXPECT_THAT(Queued(), ElementsAre("d", "a", "b", "c"));
  EXPECT_EQ(desk.clipboard.Text(), "d");
  EXPECT_EQ(CallError("QueueService.ReorderQueue", Args(1, 1)), "invalid reorder indices");
  EXPECT_EQ(CallError("QueueService.ReorderQueue", Args(0, 4)), "invalid reorder indices");

  desk.Must("QueueService.RemoveFromQueue", Args(0));
  EXPECT_THAT(Queued(), ElementsAre("a", "b", "c"));
  EXPECT_EQ(desk.clipboard.Text(), "a");
  EXPECT_EQ(CallError("QueueService.RemoveFromQueue", Args(3)), "invalid queue index");

  desk.Must("QueueService.UndoLast");
  EXPECT_THAT(Queued(), ElementsAre("a", "b"));

  desk.Must("QueueService.SetMode", Args("lifo"));
  EXPECT_EQ(desk.Must("QueueService.NextIndex"), 1);
  EXPECT_EQ(desk.clipboard.Text(), "b");

  desk.Must("QueueService.ClearQueue");
  EXPECT_THAT(Queued(), IsEmpty());
  EXPECT_EQ(desk.Must("QueueService.NextIndex"), -1);
  EXPECT_TRUE(desk.Must("QueueService.IsEnabled").get<bool>()) << "clearing keeps queue mode on";
}

TEST_F(QueueServiceTest, SettingsAreStoredAndApplied) {
  desk.Must("QueueService.SetMode", Args("lifo"));
  EXPECT_EQ(desk.Must("QueueService.GetMode"), "lifo");
  EXPECT_EQ(desk.store->GetStringSetting(store::keys::kQueueMode, "").value, "lifo");
  desk.Must("QueueService.SetMode", Args("LIFO"));  // only the exact word selects lifo
  EXPECT_EQ(desk.Must("QueueService.GetMode"), "fifo");
  EXPECT_EQ(desk.store->GetStringSetting(store::keys::kQueueMode, "").value, "fifo");

  desk.Must("QueueService.SetDedup", Args(true));
  EXPECT_TRUE(desk.watcher.SkipDuplicates());
  EXPECT_EQ(desk.Must("QueueService.IsDedup"), true);
  EXPECT_TRUE(desk.store->GetBoolSetting(store::keys::kQueueDedup, false).value);

  desk.Must("QueueService.Enable", Args(true));
  EXPECT_TRUE(desk.store->GetBoolSetting(store::keys::kQueueEnabled, false).value);

  desk.Must("QueueService.SetPinWindow", Args(true));
  EXPECT_EQ(desk.Must("QueueService.IsPinWindow"), true);
  EXPECT_TRUE(desk.shell.Window(desk.panel)->alwaysOnTop);
}

TEST_F(QueueServiceTest, SwitchingOffDiscardsTheQueueAndOnForgetsTheLastPaste) {
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy("a");
  desk.Copy("b");
  desk.PressControlV();
  desk.Must("QueueService.Enable", Args(false));
  EXPECT_THAT(Queued(), IsEmpty());
  EXPECT_EQ(desk.store->GetBoolSetting(store::keys::kQueueEnabled, true).value, false);

  // Off, the last paste is still there to paste again.
  desk.Must("QueueService.PastePrevious");
  EXPECT_EQ(desk.EditorText(), "aa");

  desk.Must("QueueService.Enable", Args(true));
  EXPECT_THAT(Queued(), IsEmpty());
  EXPECT_EQ(CallError("QueueService.PastePrevious"), "没有可粘贴的上一项");
}

TEST_F(QueueServiceTest, FailedPasteKeepsTheEntryAtTheHead) {
  ShowPinnedPanel();
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy("a");
  desk.Copy("b");
  desk.clipboard.SetInitError("OpenClipboard failed");

  EXPECT_EQ(CallError("QueueService.PasteQueueHead"), "OpenClipboard failed");
  EXPECT_THAT(Queued(), ElementsAre("a", "b"));
  EXPECT_EQ(desk.Must("QueueService.ListQueue")[0]["id"], 1) << "the same entry, not a copy";
  EXPECT_THAT(desk.Delivered("queue:pasted"), IsEmpty());

  desk.clipboard.SetInitError("");
  desk.Must("QueueService.PasteQueueHead");
  EXPECT_EQ(desk.EditorText(), "a");
  EXPECT_THAT(Queued(), ElementsAre("b"));
}

TEST_F(QueueServiceTest, RestoreLastPastedPutsItBackAtTheHead) {
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy("a");
  desk.Copy("b");
  desk.PressControlV();
  ASSERT_THAT(Queued(), ElementsAre("b"));

  desk.Must("QueueService.RestoreLastPasted");
  EXPECT_THAT(Queued(), ElementsAre("a", "b"));
  EXPECT_EQ(desk.Must("QueueService.ListQueue")[0]["id"], 1);
  EXPECT_EQ(desk.clipboard.Text(), "a");

  desk.PressControlV();
  desk.PressControlV();  // drains: queue mode goes off
  EXPECT_EQ(CallError("QueueService.RestoreLastPasted"), "queue is disabled");
}

// The page answers "queue:pasted" by asking whether queue mode is still on,
// to tell the user that the queue is done: the last paste has turned it off
// by then, or the notice is lost.
TEST_F(QueueServiceTest, TheLastPastesAnnouncementFindsQueueModeOff) {
  ShowPinnedPanel();
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy("a");
  desk.Copy("b");
  std::vector<bool> onWhenAnnounced;
  desk.bus.Subscribe([&](const std::string& name, const Json&) {
    if (name == "queue:pasted") onWhenAnnounced.push_back(desk.queueService.IsEnabled());
  });
  desk.PressControlV();
  desk.PressControlV();
  EXPECT_EQ(desk.EditorText(), "ab");
  EXPECT_THAT(onWhenAnnounced, ElementsAre(true, false));
}

TEST_F(QueueServiceTest, ImportFromClipboardQueuesEachNonBlankLine) {
  ShowPinnedPanel();
  desk.Must("QueueService.Enable", Args(true));
  desk.clipboard.Copy("x\r\n\r\n y \n");
  desk.clipboard.WaitUntilHandled();
  desk.Must("QueueService.ClearQueue");  // the copy itself was queued whole

  EXPECT_EQ(desk.Must("QueueService.ImportFromClipboard"), 2);
  EXPECT_THAT(Queued(), ElementsAre("x", "y"));
  EXPECT_EQ(desk.Delivered("queue:enqueued").back()["content"], "y") << "announced once, with the last line";
  EXPECT_EQ(desk.clipboard.Text(), "x");

  desk.clipboard.Copy(" \n\t\r\n");
  desk.clipboard.WaitUntilHandled();
  EXPECT_EQ(CallError("QueueService.ImportFromClipboard"), "剪贴板没有可导入的内容");
}

TEST_F(QueueServiceTest, MergeAndCopyJoinsWithoutRecordingACopy) {
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy("a");
  desk.Copy("b");
  desk.Must("QueueService.MergeAndCopy");
  desk.clipboard.WaitUntilHandled();
  EXPECT_EQ(desk.clipboard.Text(), "a\nb");
  EXPECT_THAT(Queued(), ElementsAre("a", "b"));
  EXPECT_THAT(desk.History(), ElementsAre("b", "a"));
}

TEST_F(QueueServiceTest, AddFromHistorySwitchesQueueModeOn) {
  desk.Copy("from history");
  const int64_t id = desk.Must("ClipService.ListHistory", Args(0, 50, ""))["list"][0]["id"].get<int64_t>();

  desk.Must("QueueService.AddFromHistory", Args(id));
  EXPECT_TRUE(desk.Must("QueueService.IsEnabled").get<bool>());
  EXPECT_THAT(Queued(), ElementsAre("from history"));
  EXPECT_EQ(desk.clipboard.Text(), "from history");

  desk.Must("QueueService.Enable", Args(false));
  EXPECT_EQ(CallError("QueueService.AddFromHistory", Args(id + 100)), "sql: no rows in result set");
  EXPECT_TRUE(desk.Must("QueueService.IsEnabled").get<bool>()) << "switched on before the look-up failed";
}

TEST_F(QueueServiceTest, FullQueueRecordsTheCopyButPutsTheHeadBack) {
  desk.Must("QueueService.Enable", Args(true));
  for (int i = 0; i < queue::kCapacity; ++i) ASSERT_TRUE(desk.queue.Push("entry " + std::to_string(i)));
  desk.Copy("one too many");
  EXPECT_EQ(desk.queue.Len(), queue::kCapacity);
  EXPECT_EQ(desk.clipboard.Text(), "entry 0");
  EXPECT_THAT(desk.History(), ElementsAre("one too many"));

  EXPECT_EQ(CallError("QueueService.AddFromHistory",
                      Args(desk.Must("ClipService.ListHistory", Args(0, 1, ""))["list"][0]["id"])),
            "failed to add to queue");
}

TEST_F(QueueServiceTest, SecretsAreMaskedInWhatIsShownButNotInWhatIsPasted) {
  ShowPinnedPanel();
  desk.Must("QueueService.Enable", Args(true));
  desk.Copy(kToken);
  desk.Copy("plain");

  const std::vector<std::string> listed = Queued();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_NE(listed[0], kToken);
  EXPECT_EQ(listed[0].find("ghp_"), 0u) << "masked, keeping its first characters";
  EXPECT_EQ(listed[1], "plain");
  EXPECT_EQ(desk.Delivered("queue:enqueued").at(0)["content"], listed[0]);
  EXPECT_EQ(desk.ToastTexts().at(0).find(kToken), std::string::npos);
  EXPECT_EQ(desk.clipboard.Text(), kToken);

  desk.PressControlV();
  EXPECT_EQ(desk.EditorText(), kToken);
  EXPECT_EQ(desk.Delivered("queue:pasted").at(0)["content"], listed[0]);

  ASSERT_TRUE(desk.store->SetBoolSetting(store::keys::kRedactSecrets, false).has_value());
  desk.Must("QueueService.RestoreLastPasted");
  EXPECT_EQ(Queued().at(0), kToken);
}

}  // namespace
}  // namespace kv::services
