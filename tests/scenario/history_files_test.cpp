// Clearing, export and import of the history through the native dialogs,
// with the user's answers scripted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scenario/desk.h"

namespace kv::scenario {
namespace {

using platform::sim::DialogAnswer;
using platform::sim::ShownDialog;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Scripts the user's answers to the native message, save and open dialogs, and checks what
// clearing, exporting and importing the history do to the stored entries and to the events the
// page receives. The fixture opens the panel so list events reach the page, copies three texts and
// pins "two", so every test starts with "three", "two", "one" newest first and one pinned entry.
// Each test sets an answer with ScriptDialog before the call that shows the dialog, then reads the
// shown options back through LastDialog.
class HistoryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    desk.TogglePanel();  // the page receives the list events
    for (const char* text : {"one", "two", "three"}) desk.Copy(text);
    // The search for "two" picks the entry to pin; later checks rely on "two" surviving a plain
    // clear and coming back from a pinned export.
    desk.Must("ClipService.Pin", Args(PinnedId(), true));
  }

  // Takes the first match of the search among the first 50 entries; indexing [0] needs at least
  // one match.
  int64_t PinnedId() { return desk.Must("ClipService.ListHistory", Args(0, 50, "two"))["list"][0]["id"].get<int64_t>(); }

  // back() needs at least one dialog shown since the Desk was built.
  ShownDialog LastDialog() const { return desk.shell.Dialogs().back(); }

  Desk desk;
};

TEST_F(HistoryFiles, ClearAsksFirstAndOnlyTheConfirmButtonClears) {
  struct Case {
    const char* name;
    DialogAnswer answer;
  };
  // "取消" is the default button as well: Enter declines like Escape.
  for (const Case& c : {Case{"Escape", DialogAnswer::Escape()}, Case{"Enter", DialogAnswer::Enter()},
                        Case{"close box", DialogAnswer::Dismiss()}, Case{"取消", DialogAnswer::Button("取消")}}) {
    SCOPED_TRACE(c.name);
    desk.shell.ScriptDialog(c.answer);
    // Each declining answer makes ClearHistory return false and leaves all three entries in their
    // order.
    EXPECT_EQ(desk.Must("ClipService.ClearHistory"), false);
    EXPECT_THAT(desk.History(), ElementsAre("three", "two", "one"));
  }
  const shell::MessageDialogOptions& shown = LastDialog().message;
  EXPECT_EQ(shown.kind, shell::DialogKind::Warning);
  EXPECT_EQ(shown.title, "清空历史");
  EXPECT_EQ(shown.message, "确定清空未固定的历史记录？常用条目会保留。");
  EXPECT_THAT(shown.buttons, ElementsAre("清空", "取消"));
  // Button indices count from zero, so 1 is "取消": both the default and the cancel button decline,
  // which is why Enter and Escape decline above.
  EXPECT_EQ(shown.defaultButton, 1u);
  EXPECT_EQ(shown.cancelButton, 1u);
  EXPECT_EQ(shown.parent, desk.panel);
  // None of the four declines delivered a clip:updated event.
  EXPECT_THAT(desk.Delivered("clip:updated"), IsEmpty());

  desk.shell.ScriptDialog(DialogAnswer::Button("清空"));
  // "清空" confirms; only unpinned entries go, so "two" stays, and a single clip:updated event
  // follows.
  EXPECT_EQ(desk.Must("ClipService.ClearHistory"), true);
  EXPECT_THAT(desk.History(), ElementsAre("two")) << "pinned entries stay";
  EXPECT_THAT(desk.Delivered("clip:updated"), ElementsAre(0));

  // ClearAllHistory(true) shows its own dialog, whose confirm button is "清空全部", and removes the
  // pinned entry too.
  desk.shell.ScriptDialog(DialogAnswer::Button("清空全部"));
  EXPECT_EQ(desk.Must("ClipService.ClearAllHistory", Args(true)), true);
  EXPECT_EQ(LastDialog().message.title, "清空全部");
  EXPECT_EQ(LastDialog().message.message, "确定清空全部历史（含常用）？此操作不可撤销。");
  EXPECT_THAT(desk.History(), IsEmpty());
}

TEST_F(HistoryFiles, ExportThenImportRestoresTheHistory) {
  // The chosen path has no extension, so the export appends ".json" and returns chosen + ".json".
  const std::string chosen = (desk.dir.path() / "backup").string();
  desk.shell.ScriptDialog(DialogAnswer::Path(chosen));
  // Args(false) exports every entry; the pinned-only export is the next test.
  const Json written = desk.Must("ClipService.ExportHistoryJSON", Args(false));
  EXPECT_EQ(written, chosen + ".json");
  EXPECT_TRUE(std::filesystem::exists(written.get<std::string>()));
  const shell::FileDialogOptions& save = LastDialog().file;
  EXPECT_EQ(LastDialog().type, ShownDialog::Type::SaveFile);
  EXPECT_EQ(save.title, "导出历史");
  EXPECT_EQ(save.defaultName, "kelvarine-history.json");
  EXPECT_THAT(save.filters, ElementsAre(shell::FileFilter{"JSON", "*.json"}));

  desk.shell.ScriptDialog(DialogAnswer::Button("清空全部"));
  desk.Must("ClipService.ClearAllHistory", Args(true));
  ASSERT_THAT(desk.History(), IsEmpty());
  // Counting history:added events here means the check after the import sees only the import's own
  // events: one for all three entries.
  const size_t addedBefore = desk.Delivered("history:added").size();

  desk.shell.ScriptDialog(DialogAnswer::Path(written.get<std::string>()));
  EXPECT_EQ(desk.Must("ClipService.ImportHistoryFromFile"), (Json{{"imported", 3}, {"skipped", 0}, {"dropped", 0}}));
  EXPECT_EQ(LastDialog().type, ShownDialog::Type::OpenFile);
  EXPECT_EQ(LastDialog().file.title, "导入历史");
  EXPECT_EQ(desk.Delivered("history:added").size(), addedBefore + 1);
  // Imported entries all get the import's time.
  EXPECT_THAT(desk.History(), UnorderedElementsAre("three", "two", "one"));
  // ListFrequent's first entry is "two", so the import restored the pinned flag.
  EXPECT_EQ(desk.Must("ClipService.ListFrequent", Args(50))[0]["content"], "two") << "the pin came back";

  // Importing the same file again duplicates nothing.
  desk.shell.ScriptDialog(DialogAnswer::Path(written.get<std::string>()));
  // The counts report three imported again, yet the history still holds three entries: a re-import
  // adds no second copy.
  EXPECT_EQ(desk.Must("ClipService.ImportHistoryFromFile"), (Json{{"imported", 3}, {"skipped", 0}, {"dropped", 0}}));
  EXPECT_THAT(desk.History(), UnorderedElementsAre("three", "two", "one"));
}

TEST_F(HistoryFiles, PinnedExportWritesOnlyThePinnedEntries) {
  desk.shell.ScriptDialog(DialogAnswer::Path((desk.dir.path() / "fav.JSON").string()));
  const Json written = desk.Must("ClipService.ExportHistoryJSON", Args(true));
  // With "fav.JSON" the extension only differs in case, so no ".json" is appended.
  EXPECT_EQ(written, (desk.dir.path() / "fav.JSON").string()) << "an extension in other letter case stays";
  EXPECT_EQ(LastDialog().file.defaultName, "kelvarine-pinned.json");

  desk.shell.ScriptDialog(DialogAnswer::Button("清空全部"));
  desk.Must("ClipService.ClearAllHistory", Args(true));
  desk.shell.ScriptDialog(DialogAnswer::Path(written.get<std::string>()));
  // Only the pinned "two" was written, so the import brings back one entry.
  EXPECT_EQ(desk.Must("ClipService.ImportHistoryFromFile"), (Json{{"imported", 1}, {"skipped", 0}, {"dropped", 0}}));
  EXPECT_THAT(desk.History(), ElementsAre("two"));
}

TEST_F(HistoryFiles, CancelledDialogsChangeNothing) {
  desk.shell.ScriptDialog(DialogAnswer::Escape());
  // Escape on the save dialog makes the export return an empty string instead of an error.
  EXPECT_EQ(desk.Must("ClipService.ExportHistoryJSON", Args(false)), "");
  desk.shell.ScriptDialog(DialogAnswer::Escape());
  // A cancelled open dialog gives all-zero counts instead of an error.
  EXPECT_EQ(desk.Must("ClipService.ImportHistoryFromFile"), (Json{{"imported", 0}, {"skipped", 0}, {"dropped", 0}}));
  EXPECT_THAT(desk.History(), ElementsAre("three", "two", "one"));
  // No .json file in the directory shows the cancelled export wrote nothing.
  for (const auto& entry : std::filesystem::directory_iterator(desk.dir.path())) {
    EXPECT_NE(entry.path().extension(), ".json") << entry.path();
  }
}

TEST_F(HistoryFiles, DialogAndFileErrorsReachThePage) {
  struct Case {
    const char* name;
    const char* method;
    DialogAnswer answer;
    std::string error;
  };
  const std::string missing = (desk.dir.path() / "missing.json").string();
  // Larger than an import may be: refused without being read whole.
  const std::string huge = (desk.dir.path() / "huge.json").string();
  std::ofstream(huge).put(' ');
  // One byte written, then grown past the limit: a sparse file, so the refusal must come from the
  // size alone.
  std::filesystem::resize_file(huge, store::kImportLimitBytes + 1);  // sparse
  // The parent folder does not exist, so the write fails with "cannot write" and the path.
  const std::string noFolder = (desk.dir.path() / "no-such-folder" / "out.json").string();
  const Case cases[] = {
      {"save dialog fails", "ClipService.ExportHistoryJSON", DialogAnswer::Fail("dialog broke"), "dialog broke"},
      {"open dialog fails", "ClipService.ImportHistoryFromFile", DialogAnswer::Fail("dialog broke"), "dialog broke"},
      {"unwritable path", "ClipService.ExportHistoryJSON", DialogAnswer::Path(noFolder), "cannot write " + noFolder},
      {"missing file", "ClipService.ImportHistoryFromFile", DialogAnswer::Path(missing), "cannot open " + missing},
      {"file too large", "ClipService.ImportHistoryFromFile", DialogAnswer::Path(huge), "导入文件过大（上限 2048 MiB）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk.shell.ScriptDialog(c.answer);
    // Export takes the pinned-only flag, while import takes no arguments, so only methods ending
    // in "JSON" get Args(false).
    const Json args = std::string_view(c.method).ends_with("JSON") ? Args(false) : Json::array();
    // Call instead of Must, so a failure comes back as an error value whose message is the one the
    // page would show.
    const auto result = desk.Call(c.method, args);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.error);
  }
}

}  // namespace
}  // namespace kv::scenario
