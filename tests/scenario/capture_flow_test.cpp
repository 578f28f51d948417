// What a copy in another application does to the history and the queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include "scenario/desk.h"
#include "i18n/texts.h"
#include "services/capture.h"
#include "store/settings_keys.h"

namespace kv::scenario {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The panel is up and pinned, so every list event reaches the page.
class CaptureFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    desk.TogglePanel();
    desk.Must("QueueService.SetPinWindow", Args(true));
    desk.Must("QueueService.Enable", Args(true));
    desk.ClickEditor();
  }

  Desk desk;
};

TEST_F(CaptureFlow, CopyInAnExcludedApplicationIsNeitherStoredNorQueued) {
  // The entry differs from the real path in letter case only.
  ASSERT_TRUE(desk.store->SetStringSetting(store::keys::kExcludedApps, "c:\\tools\\EDITOR.EXE, other.exe").has_value());
  desk.Copy("password123");
  EXPECT_THAT(desk.History(), IsEmpty());
  EXPECT_EQ(desk.Must("QueueService.ListQueue"), Json::array());
  EXPECT_THAT(desk.Delivered("history:added"), IsEmpty());

  // Another application in front: captured again, without a restart.
  const WindowId browser = desk.desktop.OpenWindow(desk.desktop.StartProcess("C:\\Apps\\browser.exe"));
  desk.desktop.SetForeground(browser);
  desk.Copy("hello");
  EXPECT_THAT(desk.History(), ElementsAre("hello"));
  EXPECT_THAT(desk.Delivered("queue:enqueued"), SizeIs(1));
}

TEST_F(CaptureFlow, CopyInAnApplicationWhosePathCannotBeReadIsCaptured) {
  ASSERT_TRUE(desk.store->SetStringSetting(store::keys::kExcludedApps, std::string(kEditorPath)).has_value());
  const WindowId guarded = desk.desktop.OpenWindow(desk.desktop.StartProcess(std::nullopt));
  desk.desktop.SetForeground(guarded);
  desk.Copy("from a protected process");
  EXPECT_THAT(desk.History(), ElementsAre("from a protected process"));
}

// The search box's app: filter finds each copy by the application in front
// when it was made; a text copied again belongs to the latest one.
TEST_F(CaptureFlow, CopiesAreFoundByTheApplicationTheyCameFrom) {
  desk.Copy("from the editor");
  desk.Copy("copied twice");
  const WindowId browser = desk.desktop.OpenWindow(desk.desktop.StartProcess("C:\\Apps\\Browser.exe"));
  desk.desktop.SetForeground(browser);
  desk.Copy("from the browser");
  desk.Copy("copied twice");
  desk.desktop.SetForeground(desk.desktop.OpenWindow(desk.desktop.StartProcess(std::nullopt)));
  desk.Copy("from nowhere known");
  auto found = [&](const std::string& query) {
    std::vector<std::string> contents;
    const Json page = desk.Must("ClipService.ListHistory", Args(0, 50, query));
    for (const auto& clip : page["list"]) {
      contents.push_back(clip["content"].get<std::string>());
    }
    return contents;
  };
  EXPECT_THAT(found("app:editor"), ElementsAre("from the editor"));
  EXPECT_THAT(found("app:BROWSER"), ElementsAre("copied twice", "from the browser"));
  EXPECT_THAT(found("app:browser from"), ElementsAre("from the browser"));
  EXPECT_THAT(found("app:exe"), IsEmpty());  // the name shown has no extension
}

TEST_F(CaptureFlow, TooLargeCopyIsNeitherStoredNorQueued) {
  desk.Copy("small");
  const std::string huge(5 * 1024 * 1024, 'x');
  desk.Copy(huge);
  EXPECT_THAT(desk.History(), ElementsAre("small"));
  EXPECT_THAT(desk.Delivered("history:added"), SizeIs(1));
  EXPECT_THAT(desk.Delivered("queue:enqueued"), SizeIs(1));
  EXPECT_EQ(desk.Must("QueueService.ListQueue").size(), 1u);
  desk.PressControlV();
  EXPECT_EQ(desk.EditorText(), "small");
}

TEST_F(CaptureFlow, CopyOfTheNewestEntryIsQueuedButNotAddedAgain) {
  desk.Copy("same");
  const Json before = desk.Must("ClipService.ListHistory", Args(0, 50, ""));
  desk.Copy("same");

  EXPECT_THAT(desk.Delivered("history:added"), SizeIs(1));
  EXPECT_THAT(desk.Delivered("queue:enqueued"), SizeIs(2));
  EXPECT_EQ(desk.Must("ClipService.ListHistory", Args(0, 50, "")), before) << "not stored again, its time kept";
  EXPECT_EQ(desk.Must("QueueService.ListQueue").size(), 2u);
}

TEST_F(CaptureFlow, SecretIsStoredFlaggedAndShownMaskedButPastedWhole) {
  const std::string token = "ghp_abcdefghijklmnopqrstuvwxyz0123456789";
  desk.Copy(token);
  const Json page = desk.Must("ClipService.ListHistory", Args(0, 50, ""));
  ASSERT_EQ(page["total"], 1);
  EXPECT_EQ(page["list"][0]["isSensitive"], true);
  EXPECT_NE(page["list"][0]["content"], token);
  EXPECT_NE(desk.Delivered("queue:enqueued").at(0)["content"], token);
  EXPECT_EQ(desk.clipboard.Text(), token);

  desk.PressControlV();
  EXPECT_EQ(desk.EditorText(), token);
}

TEST_F(CaptureFlow, SecretIsDroppedWhenSecretsAreNotCollected) {
  ASSERT_TRUE(desk.store->SetBoolSetting(store::keys::kCollectSecrets, false).has_value());
  desk.Copy("ghp_abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_THAT(desk.History(), IsEmpty());
  EXPECT_EQ(desk.Must("QueueService.ListQueue"), Json::array());
}

// The database refuses every new clip, as on a full disk, until Mend.
class FullDisk {
 public:
  explicit FullDisk(const std::filesystem::path& db) {
    EXPECT_EQ(sqlite3_open(db.string().c_str(), &db_), SQLITE_OK);
  }
  ~FullDisk() { sqlite3_close(db_); }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  void Fill() {
    Exec("CREATE TRIGGER full_disk BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  }
  void Mend() { Exec("DROP TRIGGER full_disk"); }

 private:
  void Exec(const char* sql) { EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  sqlite3* db_ = nullptr;
};

TEST_F(CaptureFlow, CopiesThatCannotBeStoredAreLoggedToldOnceAndCaptureRecovers) {
  const auto notices = [&] {
    const std::vector<std::string> toasts = desk.ToastTexts();
    return std::ranges::count(toasts, std::string(i18n::Text(i18n::Msg::StoreFailingToast, i18n::kLangChinese)));
  };
  const auto failures = [&] { return desk.log.StartingWith("capture: store clip failed: ").size(); };
  FullDisk disk(desk.dir.path() / "clips.db");

  disk.Fill();
  for (const char* text : {"one", "two", "three"}) desk.Copy(text);
  EXPECT_EQ(failures(), 3u) << "every lost copy is logged";
  EXPECT_EQ(notices(), 1) << "one notice while storing fails";
  EXPECT_THAT(desk.History(), IsEmpty());

  disk.Mend();
  desk.Copy("four");
  EXPECT_THAT(desk.History(), ElementsAre("four"));
  EXPECT_TRUE(desk.log.Has("capture: storing clips works again"));

  // Failing again soon after: logged, but no second notice so soon.
  disk.Fill();
  desk.Copy("five");
  EXPECT_EQ(failures(), 4u);
  EXPECT_EQ(notices(), 1);
  disk.Mend();
  desk.Copy("six");
  desk.Advance(services::kStoreFailingNoticeInterval);
  disk.Fill();
  desk.Copy("seven");
  EXPECT_EQ(notices(), 2);
  EXPECT_THAT(desk.History(), ElementsAre("six", "four"));
}

}  // namespace
}  // namespace kv::scenario
