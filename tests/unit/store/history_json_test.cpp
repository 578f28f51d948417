#include <nlohmann/json.hpp>
#include <sqlite3.h>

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
  };
  for (const auto& c : cases) {
    auto result = store->ImportHistoryJSON(c.doc);
    ASSERT_FALSE(result) << c.doc;
    EXPECT_EQ(result.error().message, c.error) << c.doc;
  }
  EXPECT_EQ(*store->CountHistory(""), 0);
}

TEST_F(HistoryJSONTest, ImportSizeLimitIsTwentyMiB) {
  const std::string head = R"({"clips": [{"content": "big"}], "pad": ")";
  const std::string tail = "\"}";
  std::string exact = head + std::string(kImportLimitBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), 20'971'520u);
  EXPECT_TRUE(store->ImportHistoryJSON(exact));

  exact.insert(head.size(), "x");
  auto tooLarge = store->ImportHistoryJSON(exact);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message, "导入文件过大（上限 20 MiB）");
}

TEST_F(HistoryJSONTest, AClipThatFailsIsSkippedAndTakesNothingElseWithIt) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "clips.db").string().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TRIGGER refuse BEFORE INSERT ON clips WHEN new.content = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  auto result = store->ImportHistoryJSON(R"({"clips": [{"content": "a", "pinned": true}, {"content": "bad"},
                                                         {"content": "c"}]})");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->imported, 2);
  EXPECT_EQ(result->skipped, 1);
  EXPECT_THAT(History(), ::testing::UnorderedElementsAre("a", "c"));
  EXPECT_TRUE(store->ListHistory(0, 1, "a")->front().Pinned);
}

TEST_F(HistoryJSONTest, ImportBeyondMaxHistoryKeepsTheLastImported) {
  ASSERT_TRUE(store->SetMaxHistory(10));
  nlohmann::json doc;
  for (int i = 0; i < 15; ++i) doc["clips"].push_back({{"content", "c" + std::to_string(i)}, {"pinned", i == 0}});
  auto result = store->ImportHistoryJSON(doc.dump());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->imported, 15);
  EXPECT_EQ(*store->CountHistory(""), 11);  // 10 newest and the pinned first one
}

}  // namespace
}  // namespace kv::store::testing
