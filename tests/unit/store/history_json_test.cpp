#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "base/manual_task_runner.h"

#include "platform/platform_name.h"
#include "store/export_file.h"
#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using ::testing::ElementsAre;
using HistoryJSONTest = StoreTest;

TEST_F(HistoryJSONTest, ExportWritesIndentedHTMLSafeDocumentNewestFirst) {
  clock.SetUnix(1000);
  Add("<b>&</b>");
  const Clip pinned = Add("line\u2028sep\u2029end");
  ASSERT_TRUE(store->Pin(pinned.ID, true));
  clock.SetUnix(5000);

  auto doc = store->ExportHistoryJSON(false);
  ASSERT_TRUE(doc);
  EXPECT_EQ(*doc,
            "{\n"
            "  \"version\": 1,\n"
            "  \"exportedAt\": 5000,\n"
            "  \"clips\": [\n"
            "    {\n"
            "      \"content\": \"line\\u2028sep\\u2029end\",\n"
            "      \"pinned\": true,\n"
            "      \"createdAt\": 1001\n"
            "    },\n"
            "    {\n"
            "      \"content\": \"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\",\n"
            "      \"pinned\": false,\n"
            "      \"createdAt\": 1000\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST_F(HistoryJSONTest, EmptyExportsHaveNullClips) {
  auto empty = store->ExportHistoryJSON(false);
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->find("\"clips\": null"), std::string::npos);
  Add("not pinned");
  EXPECT_NE(store->ExportHistoryJSON(true)->find("\"clips\": null"), std::string::npos);

  auto imported = store->ImportHistoryJSON(*empty);
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().message, "导入文件中没有条目");
}

TEST_F(HistoryJSONTest, ExportOmitsZeroCreationTimeAndReplacesInvalidUTF8) {
  clock.SetUnix(0);
  Add("bad \xff byte");
  auto doc = store->ExportHistoryJSON(false);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->find("createdAt"), std::string::npos);
  EXPECT_NE(doc->find("bad \ufffd byte"), std::string::npos);
  EXPECT_NE(doc->back(), '\n');
}

TEST_F(HistoryJSONTest, RoundTripRestoresTextsAndPins) {
  Add("one");
  const Clip two = Add("two");
  Add("api_key = \"abcdefghijklmnopqrstuvwxyz123\"");
  ASSERT_TRUE(store->Pin(two.ID, true));
  auto doc = store->ExportHistoryJSON(false);
  ASSERT_TRUE(doc);

  TempDir otherDir;
  auto other = Store::Open(otherDir.path(), clock);
  ASSERT_TRUE(other);
  auto result = (*other)->ImportHistoryJSON(*doc);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->imported, 3);
  EXPECT_EQ(result->skipped, 0);
  auto clips = (*other)->ListHistory(0, 10, "");
  ASSERT_EQ(clips->size(), 3u);
  for (const auto& c : *clips) {
    EXPECT_EQ(c.Source, "import");
    EXPECT_EQ(c.Pinned, c.Content == "two") << c.Content;
    EXPECT_EQ(c.IsSensitive, c.Content.starts_with("api_key")) << c.Content;
  }

  // A second import adds no rows but counts every clip as imported.
  auto again = (*other)->ImportHistoryJSON(*doc);
  EXPECT_EQ(again->imported, 3);
  EXPECT_EQ(*(*other)->CountHistory(""), 3);
}

TEST_F(HistoryJSONTest, ImportReadsKeysInAnyCaseAndSkipsEmptyContent) {
  const Clip existing = Add("keep pinned");
  ASSERT_TRUE(store->Pin(existing.ID, true));
  auto result = store->ImportHistoryJSON(R"({"VERSION": 1, "Clips": [
      {"CONTENT": "upper", "PINNED": true},
      {"content": ""}, {"content": "   "}, null, {},
      {"content": "keep pinned", "pinned": false, "unknown": [1, 2]}]})");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->imported, 2);
  EXPECT_EQ(result->skipped, 4);
  EXPECT_TRUE(store->ListHistory(0, 1, "upper")->front().Pinned);
  EXPECT_TRUE(store->GetByID(existing.ID)->Pinned);  // false never unpins
}

TEST_F(HistoryJSONTest, ImportRejectsBadDocumentsWithoutChanges) {
  struct Case {
    std::string doc;
    const char* error;
  } cases[] = {
      {"{", "无效的 JSON 格式"},
      {"[]", "无效的 JSON 格式"},
      {R"({"clips": {"content": "x"}})", "无效的 JSON 格式"},
      {R"({"clips": [{"content": 5}]})", "无效的 JSON 格式"},
      {R"({"clips": [{"content": "x", "pinned": "yes"}]})", "无效的 JSON 格式"},
      {R"({"version": 1.5, "clips": [{"content": "x"}]})", "无效的 JSON 格式"},
      {R"({"version": 1})", "导入文件中没有条目"},
      {R"({"clips": []})", "导入文件中没有条目"},
      {"null", "导入文件中没有条目"},
      // The reader holds a whole string: one beyond the bound ends the import.
      {R"({"clips": [{"content": ")" + std::string(kImportStringLimitBytes + 1, 'x') + R"("}]})",
       "导入文件中有条目过大（单条上限 16 MiB）"},
      {R"({"note": ")" + std::string(kImportStringLimitBytes + 1, 'x') + R"(", "clips": [{"content": "x"}]})",
       "导入文件中有条目过大（单条上限 16 MiB）"},
  };
  for (const auto& c : cases) {
    auto result = store->ImportHistoryJSON(c.doc);
    ASSERT_FALSE(result) << c.doc.substr(0, 80);
    EXPECT_EQ(result.error().message, c.error) << c.doc.substr(0, 80);
  }
  EXPECT_EQ(*store->CountHistory(""), 0);
}

TEST_F(HistoryJSONTest, ImportRefusesTrailingBytesAndLetsTheLastKeyWin) {
  struct Case {
    std::string doc;
    bool ok;
  } cases[] = {
      {R"({"clips": [{"content": "x"}]}   )", true},
      {R"({"clips": [{"content": "x"}]} {})", false},
      {R"({"clips": [{"content": "x"}]}junk)", false},
      {std::string(R"({"clips": [{"content": "x"}]})") + '\0' + "ignored?", false},
      {std::string(R"({"clips": [{"content": "x"}]})") + '\0', false},
  };
  const auto file = dir.path() / "doc.json";
  for (const auto& c : cases) {
    EXPECT_EQ(store->ImportHistoryJSON(c.doc).has_value(), c.ok) << c.doc;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.doc;
    EXPECT_EQ(store->ImportHistoryFile(file).has_value(), c.ok) << c.doc;
  }

  // Keys differing in letter case: the last in the document wins.
  ASSERT_TRUE(store->ImportHistoryJSON(R"({"clips": [{"content": "first", "CONTENT": "last"}],
                                          "Clips": [{"Content": "second list"}]})"));
  EXPECT_THAT(History(), ElementsAre("second list", "x"));
}

TEST_F(HistoryJSONTest, OversizedFileIsRefusedWithoutReadingIt) {
  const auto file = dir.path() / "huge.json";
  std::ofstream(file).put('{');
  std::filesystem::resize_file(file, kImportLimitBytes + 1);  // sparse
  auto result = store->ImportHistoryFile(file);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "导入文件过大（上限 2048 MiB）");

  const auto small = dir.path() / "small.json";
  std::ofstream(small) << R"({"clips": [{"content": "from file"}]})";
  ASSERT_TRUE(store->ImportHistoryFile(small));
  EXPECT_THAT(History(), ElementsAre("from file"));
}

// Batches of 500 committed one by one: a failure (or a crash) mid-import
// left part of the document in the history.
TEST_F(HistoryJSONTest, ImportIsAllOrNothing) {
  Add("mine");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "clips.db").string().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TRIGGER refuse BEFORE INSERT ON clips WHEN new.content = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  nlohmann::json doc;
  for (int i = 0; i < 1200; ++i) doc["clips"].push_back({{"content", i == 1100 ? "bad" : "c" + std::to_string(i)}});
  EXPECT_FALSE(store->ImportHistoryJSON(doc.dump()));
  EXPECT_THAT(History(), ElementsAre("mine"));
  EXPECT_EQ(*store->CountHistory(""), 1);
  Add("after");
  EXPECT_EQ(*store->CountHistory(""), 2);
  EXPECT_THAT(History("after"), ElementsAre("after"));  // the index follows captures again
}

// Imported rows are indexed in one go after the trim: those the limit drops
// never reach the index, the ones kept are found, and later captures,
// updates and deletions keep the index in step.
TEST_F(HistoryJSONTest, ImportedClipsAreSearchableAndTheIndexStaysInStep) {
  ASSERT_TRUE(store->SetMaxHistory(10));
  clock.SetUnix(1'700'000'000);
  for (int i = 0; i < 5; ++i) Add("mine " + std::to_string(i) + " zebra");
  nlohmann::json doc;
  for (int i = 0; i < 12; ++i) {  // newest first; the four oldest fall to the limit
    doc["clips"].push_back({{"content", "doc " + std::to_string(i) + " zebra"}, {"createdAt", 1'600'000'100 - i}});
  }
  doc["clips"].push_back({{"content", "mine 4 zebra"}, {"createdAt", 1'700'000'500}});  // already stored: moves up
  ASSERT_TRUE(store->ImportHistoryJSON(doc.dump()));
  EXPECT_TRUE(IndexMatchesTable(dir.path()));
  EXPECT_THAT(History("zebra"), ElementsAre("mine 4 zebra", "mine 3 zebra", "mine 2 zebra", "mine 1 zebra",
                                            "mine 0 zebra", "doc 0 zebra", "doc 1 zebra", "doc 2 zebra",
                                            "doc 3 zebra", "doc 4 zebra"));
  EXPECT_THAT(History("doc 5"), ElementsAre());

  clock.SetUnix(1'700'001'000);
  Add("fresh zebra");
  ASSERT_TRUE(store->Delete(store->ListHistory(0, 1, "doc 0")->front().ID));
  EXPECT_THAT(History("doc 0"), ElementsAre());
  EXPECT_THAT(History("fresh"), ElementsAre("fresh zebra"));
  EXPECT_EQ(*store->CountHistory("zebra"), 9);  // "doc 4" trimmed, "doc 0" deleted, one added
  EXPECT_TRUE(IndexMatchesTable(dir.path()));
}

// In the program the idle task indexes an import's clips after its commit
// and merges the index. A large import left hundreds of segments when each
// megabyte of postings became one; the steps' segments are merged as they
// come.
TEST_F(HistoryJSONTest, ImportIndexesItsClipsInFewSegments) {
  store.reset();
  ManualTaskRunner runner;
  auto opened = Store::Open(dir.path(), runner);
  ASSERT_TRUE(opened);
  std::mt19937 rng(5);
  nlohmann::json doc;
  for (int i = 0; i < 300; ++i) {  // some megabytes of postings
    std::string text;
    for (int c = 0; c < 2000; ++c) text += "0123456789abcdef"[rng() % 16];
    doc["clips"].push_back({{"content", text + " hex"}});
  }
  ASSERT_TRUE((*opened)->ImportHistoryJSON(doc.dump()));
  EXPECT_EQ(*(*opened)->SearchBacklog(), 300);
  runner.Advance(IdleMaintenance::kIdle * 3);
  EXPECT_EQ(*(*opened)->SearchBacklog(), 0);
  EXPECT_LE(IndexSegments(dir.path()), 4);
  EXPECT_EQ(*(*opened)->CountHistory("hex"), 300);
  EXPECT_TRUE((*opened)->Close());
  runner.Shutdown();
  EXPECT_TRUE(IndexMatchesTable(dir.path()));
}

// Every imported clip took the import's time and each one trimmed the
// history: the newest imported clips and the user's own clips were deleted.
TEST_F(HistoryJSONTest, ImportTakesItsPlaceByTimeAndTheLimitKeepsTheNewestOfAll) {
  ASSERT_TRUE(store->SetMaxHistory(10));
  clock.SetUnix(1'700'000'000);
  for (int i = 0; i < 5; ++i) Add("mine " + std::to_string(i));  // ..000 to ..004
  clock.SetUnix(1'700'001'000);
  nlohmann::json doc;
  // Newest first, as exported: 8 at ..000500 and later, 4 before the user's clips.
  for (int i = 0; i < 12; ++i) {
    const int64_t at = i < 8 ? 1'700'000'900 - i * 50 : 1'699'999'000 - i;
    doc["clips"].push_back({{"content", "doc " + std::to_string(i)}, {"pinned", i == 11}, {"createdAt", at}});
  }
  auto result = store->ImportHistoryJSON(doc.dump());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->imported, 9);  // the 8 newest and the pinned one
  EXPECT_EQ(result->dropped, 3);
  EXPECT_EQ(result->skipped, 0);
  const auto history = History();
  ASSERT_EQ(history.size(), 11u);
  EXPECT_EQ(history.front(), "doc 0");
  EXPECT_EQ(history[7], "doc 7");
  EXPECT_EQ(history[8], "mine 4");
  EXPECT_EQ(history[9], "mine 3");
  EXPECT_EQ(history[10], "doc 11");
  EXPECT_EQ(*store->CountHistory(""), 11);
}

TEST_F(HistoryJSONTest, ExportThenImportKeepsTimesOrElseTheDocumentOrder) {
  clock.SetUnix(1'700'000'000);
  for (int i = 0; i < 5; ++i) Add("t" + std::to_string(i));
  auto doc = store->ExportHistoryJSON(false);
  ASSERT_TRUE(doc);
  TempDir otherDir;
  auto other = Store::Open(otherDir.path(), clock);
  ASSERT_TRUE(other);
  ASSERT_TRUE((*other)->ImportHistoryJSON(*doc));
  auto page = (*other)->ListHistory(0, 10, "");
  ASSERT_EQ(Contents(*page), History());
  EXPECT_EQ(page->front().CreatedAt, 1'700'000'004);

  // Times in the future, before 2000 or missing: the document's order.
  TempDir thirdDir;
  auto third = Store::Open(thirdDir.path(), clock);
  ASSERT_TRUE(third);
  ASSERT_TRUE((*third)->ImportHistoryJSON(R"({"clips": [{"content": "a", "createdAt": 4000000000},
      {"content": "b", "createdAt": 5}, {"content": "c"}, {"content": "d", "createdAt": 1600000000}]})"));
  EXPECT_THAT(Contents(*(*third)->ListHistory(0, 10, "")), ElementsAre("a", "b", "c", "d"));
  EXPECT_EQ((*third)->ListHistory(0, 1, "")->front().CreatedAt, clock.NowUnix());
}

TEST_F(HistoryJSONTest, ExportHoldsEveryPinnedClip) {
  ASSERT_TRUE(store->SetMaxHistory(10));
  const Clip old = Add("old favourite");
  ASSERT_TRUE(store->Pin(old.ID, true));
  for (int i = 0; i < 15; ++i) Add("n" + std::to_string(i));
  for (bool pinnedOnly : {false, true}) {
    auto doc = store->ExportHistoryJSON(pinnedOnly);
    ASSERT_TRUE(doc);
    const auto parsed = nlohmann::json::parse(*doc);
    EXPECT_EQ(parsed["clips"].size(), pinnedOnly ? 1u : 11u);
    EXPECT_EQ(parsed["clips"].back()["content"], "old favourite");
  }
}

// The export was written in place with the process's umask (world-readable)
// and a failed write destroyed the file it overwrote.
TEST(WriteFileReplacing, ReplacesWholeOwnerOnlyAndLeavesTheTargetOnFailure) {
  TempDir dir;
  const auto target = dir.path() / "backup.json";
  std::ofstream(target) << "old backup";
  using std::filesystem::perms;
  std::filesystem::permissions(target, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  ASSERT_TRUE(WriteFileReplacing(target, "new backup"));
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new backup");
  // Windows has no POSIX modes: there the per-user profile folder's access list keeps the file private.
  if (platform::kPlatformName != "windows") {
    EXPECT_EQ(std::filesystem::status(target).permissions() & perms::all, perms::owner_read | perms::owner_write);
  }

  // A rename that fails (a folder holds the name) leaves it and no temporary file.
  const auto folder = dir.path() / "taken";
  std::filesystem::create_directories(folder / "inside");
  EXPECT_FALSE(WriteFileReplacing(folder, "text"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
  EXPECT_FALSE(WriteFileReplacing(dir.path() / "missing" / "out.json", "text"));
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);  // backup.json and taken
}

}  // namespace
}  // namespace kv::store::testing
