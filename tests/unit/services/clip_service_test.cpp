#include "services/clip_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/shell.h"
#include "scenario/desk.h"
#include "store/settings_keys.h"

namespace kv::services {
namespace {

using platform::sim::DialogAnswer;
using scenario::Args;
using scenario::Desk;
using shell::Json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ClipServiceTest : public ::testing::Test {
 protected:
  // Adds straight to the store, a second apart.
  int64_t Add(const std::string& text, bool sensitive = false) {
    auto added = desk.store->AddClip(text, store::kSourceWatch, sensitive);
    EXPECT_TRUE(added && *added) << text;
    desk.runner.clock().SetUnix(desk.runner.clock().NowUnix() + 1);
    return added && *added ? (*added)->ID : 0;
  }

  std::string CallError(const std::string& method, Json args = Json::array()) {
    const auto result = desk.Call(method, std::move(args));
    return result ? "<no error>" : result.error().message;
  }

  Desk desk;
};

TEST_F(ClipServiceTest, HistoryPages) {
  for (int i = 0; i < 120; ++i) Add("entry " + std::to_string(i));
  struct Case {
    int64_t offset;
    int64_t limit;
    const char* query;
    size_t listed;
    int64_t total;
    bool hasMore;
  };
  const Case cases[] = {
      {-5, 0, "", 50, 120, true},  // offset 0, limit 50
      {100, 50, "", 20, 120, false},
      {50, 50, "", 50, 120, true},
      {0, 10, "entry 11", 10, 11, true},  // "entry 11" and "entry 110".."entry 119"
      {0, 50, "nothing like it", 0, 0, false},
  };
  for (const Case& c : cases) {
    const Json page = desk.Must("ClipService.ListHistory", Args(c.offset, c.limit, c.query));
    EXPECT_EQ(page["list"].size(), c.listed) << c.offset << "/" << c.limit << " " << c.query;
    EXPECT_EQ(page["total"], c.total);
    EXPECT_EQ(page["hasMore"], c.hasMore);
  }
  EXPECT_EQ(desk.Must("ClipService.ListHistory", Args(-5, 0, ""))["list"][0]["content"], "entry 119");
}

// The count stops 1000 past the page; the page says when it stopped short.
TEST_F(ClipServiceTest, HistoryCountCapsPastThePage) {
  ASSERT_TRUE(desk.store->SetMaxHistory(2000));
  for (int i = 0; i < 1001; ++i) Add("entry " + std::to_string(i));
  Json page = desk.Must("ClipService.ListHistory", Args(0, 1, ""));
  EXPECT_EQ(page["total"], 1001) << "exactly the cap is an exact count";
  EXPECT_EQ(page["totalCapped"], false);

  Add("entry more");
  for (const char* query : {"", "entry"}) {
    page = desk.Must("ClipService.ListHistory", Args(0, 1, query));
    EXPECT_EQ(page["total"], 1001) << query;
    EXPECT_EQ(page["totalCapped"], true) << query;
    EXPECT_EQ(page["hasMore"], true) << query;
  }
}

TEST_F(ClipServiceTest, ListsShowMaskedSnippets) {
  std::string longText(3000, 'x');
  longText.replace(2500, 8, " needle ");
  Add(longText);
  const std::string token = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";
  const int64_t secret = Add(token, true);
  desk.Must("ClipService.Pin", Args(secret, true));

  const Json page = desk.Must("ClipService.ListHistory", Args(0, 50, "NEEDLE"));
  ASSERT_EQ(page["list"].size(), 1u);
  EXPECT_EQ(page["list"][0]["content"], "\u2026" + longText.substr(1000, 2000) + "\u2026");

  const Json all = desk.Must("ClipService.ListHistory", Args(0, 50, ""));
  EXPECT_NE(all["list"][0]["content"], token);
  EXPECT_EQ(all["list"][1]["content"], longText.substr(0, 2000) + "\u2026");
  EXPECT_NE(desk.Must("ClipService.ListFrequent", Args(0))[0]["content"], token);

  ASSERT_TRUE(desk.store->SetBoolSetting(store::keys::kRedactSecrets, false).has_value());
  EXPECT_EQ(desk.Must("ClipService.ListHistory", Args(0, 50, ""))["list"][0]["content"], token);
  EXPECT_EQ(desk.Must("ClipService.ListFrequent", Args(50))[0]["content"], token);
}

TEST_F(ClipServiceTest, ReuseMovesTheEntryUpOnlyWhenAskedTo) {
  for (const bool updateOnReuse : {false, true}) {
    SCOPED_TRACE(updateOnReuse ? "update_on_reuse on" : "update_on_reuse off");
    Desk fresh;
    fresh.TogglePanel();
    ASSERT_TRUE(fresh.store->SetBoolSetting(store::keys::kUpdateOnReuse, updateOnReuse).has_value());
    for (const char* text : {"third", "second", "first"}) fresh.Copy(text);
    const int64_t id = fresh.Must("ClipService.ListHistory", Args(0, 50, ""))["list"][2]["id"].get<int64_t>();

    fresh.Must("ClipService.CopyToClipboard", Args(id));
    fresh.clipboard.WaitUntilHandled();
    EXPECT_EQ(fresh.clipboard.Text(), "third");
    const Json page = fresh.Must("ClipService.ListHistory", Args(0, 50, ""));
    EXPECT_EQ(page["total"], 3) << "the program's own write is not a copy";
    if (updateOnReuse) {
      EXPECT_EQ(page["list"][0]["content"], "third");
      EXPECT_THAT(fresh.Delivered("clip:updated"), ElementsAre(id));
    } else {
      EXPECT_EQ(page["list"][2]["content"], "third");
      EXPECT_THAT(fresh.Delivered("clip:updated"), IsEmpty());
    }
    for (const Json& clip : page["list"]) {
      EXPECT_EQ(clip["useCount"], clip["id"] == id ? 1 : 0);
      EXPECT_EQ(clip.contains("lastUsedAt"), clip["id"] == id);
    }
  }
}

TEST_F(ClipServiceTest, CopyAndHideHidesThePanel) {
  const int64_t id = Add("text");
  desk.TogglePanel();
  desk.Must("ClipService.CopyToClipboardAndHide", Args(id));
  EXPECT_EQ(desk.clipboard.Text(), "text");
  EXPECT_FALSE(desk.PanelVisible());
  EXPECT_EQ(desk.desktop.ForegroundWindow(), desk.editor);
  EXPECT_THAT(desk.EditorChords(), IsEmpty()) << "copying pastes nothing";
}

TEST_F(ClipServiceTest, WithoutAStore) {
  const int64_t id = Add("text");
  desk.coordinator.SetStore(nullptr);
  for (const auto& [method, args] : std::vector<std::pair<std::string, Json>>{
           {"ClipService.ListHistory", Args(0, 50, "")},
           {"ClipService.ListFrequent", Args(50)},
           {"ClipService.CopyToClipboard", Args(id)},
           {"ClipService.CopyToClipboardAndHide", Args(id)},
           {"ClipService.PasteToFocus", Args(id)},
           {"ClipService.Delete", Args(id)},
           {"ClipService.Pin", Args(id, true)},
           {"ClipService.ClearHistory", Json::array()},
           {"ClipService.ClearAllHistory", Args(true)},
           {"ClipService.ExportHistoryJSON", Args(false)},
           {"ClipService.ImportHistoryJSON", Args("{}")},
           {"QueueService.AddFromHistory", Args(id)},
       }) {
    EXPECT_EQ(CallError(method, args), "store not ready") << method;
  }
  EXPECT_EQ(desk.Must("ClipService.ShowHoverPreviewByID", Args(id, 10.0, 20.0)), false);
  EXPECT_THAT(desk.shell.Dialogs(), IsEmpty()) << "nothing to clear or export: no dialog";
  EXPECT_THAT(desk.EditorChords(), IsEmpty());
}

TEST_F(ClipServiceTest, ConfirmDialog) {
  struct Case {
    std::string label;
    std::string shownLabel;
    DialogAnswer answer;
    bool confirmed;
  };
  const Case cases[] = {
      {"删除", "删除", DialogAnswer::Button("删除"), true},
      {"  删除 \n", "删除", DialogAnswer::Button("删除"), true},
      {" ", "确定", DialogAnswer::Button("确定"), true},
      {"删除", "删除", DialogAnswer::Enter(), false},
      {"删除", "删除", DialogAnswer::Escape(), false},
      {"删除", "删除", DialogAnswer::Dismiss(), false},
      {"删除", "删除", DialogAnswer::Fail("no dialog today"), false},
  };
  for (const Case& c : cases) {
    desk.shell.ScriptDialog(c.answer);
    EXPECT_EQ(desk.Must("ClipService.Confirm", Args("标题", "确定删除这条记录？", c.label)), c.confirmed)
        << "label '" << c.label << "'";
    const shell::MessageDialogOptions shown = desk.shell.Dialogs().back().message;
    EXPECT_THAT(shown.buttons, ElementsAre(c.shownLabel, "取消"));
    EXPECT_EQ(shown.title, "标题");
    EXPECT_EQ(shown.message, "确定删除这条记录？");
  }
}

// The native confirmations speak the stored interface language.
TEST_F(ClipServiceTest, DialogsFollowTheLanguage) {
  struct Case {
    const char* language;
    const char* confirm;
    const char* cancel;
    const char* clearTitle;
  };
  const Case cases[] = {
      {"en-US", "OK", "Cancel", "Clear everything"},
      {"zh-CN", "确定", "取消", "清空全部"},
      {"", "确定", "取消", "清空全部"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(desk.store->SetStringSetting(store::keys::kLanguage, c.language));
    desk.shell.ScriptDialog(DialogAnswer::Escape());
    desk.Must("ClipService.Confirm", Args("t", "m", ""));
    EXPECT_THAT(desk.shell.Dialogs().back().message.buttons, ElementsAre(c.confirm, c.cancel)) << c.language;

    desk.shell.ScriptDialog(DialogAnswer::Escape());
    EXPECT_EQ(desk.Must("ClipService.ClearAllHistory", Args(true)), false);
    const shell::MessageDialogOptions shown = desk.shell.Dialogs().back().message;
    EXPECT_EQ(shown.title, c.clearTitle) << c.language;
    EXPECT_EQ(shown.buttons.back(), c.cancel) << c.language;
  }
}

TEST_F(ClipServiceTest, DialogParents) {
  desk.coordinator.ShowSettings();
  platform::WindowId settings = 0;
  desk.shell.RunOnUIThreadAndWait([&] { settings = desk.coordinator.GetSettingsWindow()->NativeHandle(); });
  desk.shell.ScriptDialog(DialogAnswer::Escape());
  desk.Must("ClipService.Confirm", Args("t", "m", "ok"));
  EXPECT_EQ(desk.shell.Dialogs().back().message.parent, settings);

  // Closing the settings window only hides it: confirmations go back to the
  // panel, file dialogs stay with the settings window.
  desk.shell.UserClose(settings);
  desk.shell.ScriptDialog(DialogAnswer::Escape());
  desk.Must("ClipService.Confirm", Args("t", "m", "ok"));
  EXPECT_EQ(desk.shell.Dialogs().back().message.parent, desk.panel);
  desk.shell.ScriptDialog(DialogAnswer::Escape());
  desk.Must("ClipService.ExportHistoryJSON", Args(false));
  EXPECT_EQ(desk.shell.Dialogs().back().file.parent, settings);
  EXPECT_THAT(desk.shell.OffUiThreadCalls(), IsEmpty());
}

TEST_F(ClipServiceTest, HoverPreviews) {
  const std::string token = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";
  const int64_t secret = Add(token, true);
  const int64_t blank = Add("x");
  ASSERT_TRUE(desk.store->SetStringSetting(store::keys::kRedactSecrets, "true").has_value());

  EXPECT_EQ(desk.Must("ClipService.ShowHoverPreviewByID", Args(secret, 40.0, 30.0)), true);
  EXPECT_TRUE(desk.overlays.Preview().visible);
  EXPECT_EQ(desk.overlays.Preview().text.find(token), std::string::npos);

  desk.Must("ClipService.HideHoverPreview");
  EXPECT_FALSE(desk.overlays.Preview().visible);

  EXPECT_EQ(desk.Must("ClipService.ShowHoverPreview", Args(token, 0.0, 30.0)), true);
  EXPECT_EQ(desk.overlays.Preview().text.find(token), std::string::npos) << "queue texts are masked too";
  EXPECT_EQ(desk.Must("ClipService.ShowHoverPreview", Args("plain words", 0.0, 30.0)), true);
  EXPECT_EQ(desk.overlays.Preview().text, "plain words");

  EXPECT_EQ(desk.Must("ClipService.ShowHoverPreviewByID", Args(blank + 100, 0.0, 30.0)), false);
  desk.Must("ClipService.Delete", Args(blank));
  EXPECT_EQ(desk.Must("ClipService.ShowHoverPreviewByID", Args(blank, 0.0, 30.0)), false);
}

TEST_F(ClipServiceTest, ImportOfABrokenDocumentReportsTheStoreError) {
  desk.TogglePanel();
  EXPECT_EQ(CallError("ClipService.ImportHistoryJSON", Args("{not json")), "无效的 JSON 格式");
  EXPECT_THAT(desk.Delivered("history:added"), IsEmpty());
}

TEST(WithJSONExtensionTest, AppendsUnlessAlreadyJSON) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"C:\\Backups\\history", "C:\\Backups\\history.json"},
      {"C:\\Backups\\backup.txt", "C:\\Backups\\backup.txt.json"},
      {"C:\\Backups\\backup.JSON", "C:\\Backups\\backup.JSON"},
      {"/home/u/backup.json", "/home/u/backup.json"},
      {"C:\\my.folder\\backup", "C:\\my.folder\\backup.json"},  // a dot in a folder is no extension
      {"/home/u.json/backup", "/home/u.json/backup.json"},
      {"backup.json.bak", "backup.json.bak.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(withJSONExtension(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kv::services
