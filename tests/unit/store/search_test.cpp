#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using SearchTest = StoreTest;

TEST(SearchTerms, LongWordsBecomeSubstringPhrasesShortOnesScannedWords) {
  struct Case {
    const char* filter;
    const char* match;
    std::vector<std::string> scanned;
  } cases[] = {
      {"hello", "\"hello\"", {}},
      {"  two\t words\n", "\"two\" \"words\"", {}},
      {"sa\"y", "\"sa\"\"y\"", {}},  // a quote is a character of the word
      {"**star*", "\"**star*\"", {}},
      {"a % 开发 我们使用", "\"我们使用\"", {"a", "%", "开发"}},
      {"🚀 --", "", {"🚀", "--"}},
      {"ab abc ab abc", "\"abc\"", {"ab"}},  // a repeated word adds nothing
      {"", "", {}},
      // Words are folded before they are split by length.
      {"Crème ÉTÉ", "\"creme\" \"ete\"", {}},
      {"ß", "", {"ss"}},
      {"ﬃ", "\"ffi\"", {}},
      {"ＡＢ Ab", "", {"ab"}},  // the same word once folded
      {"\u0301 x", "", {"x"}},   // a lone accent is no word
  };
  for (const auto& c : cases) {
    const auto terms = searchTerms(c.filter);
    EXPECT_EQ(terms.match, c.match) << c.filter;
    EXPECT_EQ(terms.scanWords, c.scanned) << c.filter;
  }
}

TEST_F(SearchTest, ListsNewestFirstWithPagingDefaults) {
  for (int i = 0; i < 60; ++i) Add("item " + std::to_string(i));
  auto page = store->ListHistory(-5, 0, "  ");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 50u);
  EXPECT_EQ(page->front().Content, "item 59");
  EXPECT_THAT(Contents(*store->ListHistory(58, 10, "")), ElementsAre("item 1", "item 0"));
  EXPECT_EQ(*store->CountHistory(""), 60);
  // A capped count stops at the cap, whichever way the filter is searched.
  for (const char* filter : {"", "item", "it", "item 5"}) {
    EXPECT_EQ(*store->CountHistory(filter, 5), std::min<int64_t>(5, *store->CountHistory(filter))) << filter;
  }
  EXPECT_EQ(*store->CountHistory("item", 1000), 60);
}

// Quick copies share a creation second; the newer one must still come first,
// or Ctrl+1 pastes the older text.
TEST_F(SearchTest, CopiesWithinOneSecondListNewestFirstUnderEveryFilter) {
  for (const char* text : {"note one \"q\"", "note two \"q\"", "note three \"q\""}) {
    ASSERT_TRUE(store->AddClip(text, kSourceWatch, false));
  }
  const auto newestFirst = ElementsAre("note three \"q\"", "note two \"q\"", "note one \"q\"");
  EXPECT_THAT(History(""), newestFirst);
  EXPECT_THAT(History("note"), newestFirst);  // full text
  EXPECT_THAT(History("\""), newestFirst);    // substring
  const auto all = store->ListHistory(0, 10, "");
  ASSERT_TRUE(all);
  for (const Clip& c : *all) ASSERT_TRUE(store->Pin(c.ID, true));
  EXPECT_THAT(Contents(*store->ListFrequent(10)), newestFirst);
}

TEST_F(SearchTest, EveryWordMatchesAsSubstringInAnyOrder) {
  Add("the quick brown fox");
  Add("fox hunting season");
  Add("foobar baz");
  EXPECT_THAT(History("brown qui"), ElementsAre("the quick brown fox"));
  EXPECT_THAT(History("FOX"), ElementsAre("fox hunting season", "the quick brown fox"));
  EXPECT_THAT(History("bar"), ElementsAre("foobar baz"));  // inside a word
  EXPECT_THAT(History("fox g"), ElementsAre("fox hunting season"));  // long and short words together
  EXPECT_EQ(*store->CountHistory("fox"), 2);
  EXPECT_EQ(*store->CountHistory("fox g"), 1);
}

// Words inside CJK runs, words glued to them and words of symbols only were
// found by no search; every class must answer what a substring search does.
// Among many other clips the short words are rare and are looked up in the
// index, including at a text's very end and as a whole text.
TEST_F(SearchTest, FindsWhatASubstringSearchFindsInEveryScript) {
  for (int others : {0, 300}) {
    SCOPED_TRACE(others);
    Reopen();
    ASSERT_TRUE(store->ClearAllHistory(true));
    std::vector<std::string> all;
    for (int i = 0; i < others; ++i) all.push_back("xyzzy " + std::to_string(i));
    all.insert(all.end(), std::begin(kScriptTexts), std::end(kScriptTexts));
    for (const auto& t : all) Add(t);
    const std::vector<std::string> newestFirst(all.rbegin(), all.rend());
    for (const char* filter : kScriptFilters) {
      const auto want = SubstringMatches(newestFirst, filter);
      EXPECT_EQ(History(filter), want) << filter;
      EXPECT_EQ(*store->CountHistory(filter), static_cast<int64_t>(want.size())) << filter;
    }
  }
}

// The page and the count of a search share one split of the filter; a write
// made since, by this store or by another connection, reaches the next one.
TEST_F(SearchTest, NextSearchSeesWritesMadeSinceTheLast) {
  for (int i = 0; i < 300; ++i) Add("xyzzy " + std::to_string(i));  // "qx" is rare: looked up in the index
  auto search = [&] { return std::pair(History("qx"), *store->CountHistory("qx")); };
  using Found = std::pair<std::vector<std::string>, int64_t>;
  EXPECT_EQ(search(), Found({}, 0));
  Add("aqxb");
  EXPECT_EQ(search(), Found({"aqxb"}, 1));

  ASSERT_TRUE(RunOnOtherConnection(
      dir.path(), "INSERT INTO clips (content, content_hash, created_at) VALUES ('cqxd', 'other', 1800000000)"));
  EXPECT_EQ(search(), Found({"cqxd", "aqxb"}, 2));
}

TEST_F(SearchTest, ReusedClipIsFoundAtItsNewPlace) {
  const Clip old = Add("alpha one");
  Add("alpha two");
  ASSERT_TRUE(store->BumpToLatest(old.ID));
  EXPECT_THAT(History("alpha"), ElementsAre("alpha one", "alpha two"));
  ASSERT_TRUE(store->Delete(old.ID));
  EXPECT_THAT(History("alpha"), ElementsAre("alpha two"));
}

TEST_F(SearchTest, OverlongFilterIsRefusedWithAMessage) {
  Add("x");
  const std::string pasted(1001, 'x');
  auto page = store->ListHistory(0, 10, pasted);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().message, "搜索内容过长（上限 1000 个字符）");
  EXPECT_FALSE(store->CountHistory(pasted));
  EXPECT_TRUE(store->ListHistory(0, 10, std::string(1000, 'x')));
}

TEST_F(SearchTest, FiltersWithoutWordsUseSubstringSearch) {
  Add("say \"hi\" now");
  Add("plain");
  EXPECT_THAT(History("\""), ElementsAre("say \"hi\" now"));
  EXPECT_EQ(*store->CountHistory("\"**"), 0);  // no word left, and no such substring
  EXPECT_EQ(*store->CountHistory("\""), 1);
}

TEST_F(SearchTest, MalformedFullTextQueryFallsBackToSubstring) {
  Add("x AND");
  Add("with (paren");
  // Bare FTS5 syntax inside a quoted phrase is literal; this one still has to work.
  EXPECT_THAT(History("(paren"), ElementsAre("with (paren"));
  EXPECT_EQ(*store->CountHistory("(paren"), 1);
}

TEST_F(SearchTest, FrequentListIsThePinnedClipsNewestFirst) {
  const Clip a = Add("a");
  Add("b");
  const Clip c = Add("c");
  ASSERT_TRUE(store->Pin(a.ID, true));
  ASSERT_TRUE(store->Pin(c.ID, true));
  ASSERT_TRUE(store->RecordUse(a.ID));
  auto pinned = store->ListFrequent(50);
  ASSERT_TRUE(pinned);
  EXPECT_THAT(Contents(*pinned), ElementsAre("c", "a"));
  EXPECT_THAT(Contents(*store->ListFrequent(1)), ElementsAre("c"));
}

TEST_F(SearchTest, RowsCarryEveryColumn) {
  const Clip added = Add("full row", true);
  ASSERT_TRUE(store->Pin(added.ID, true));
  auto row = store->ListHistory(0, 1, "full")->front();
  EXPECT_EQ(row.ID, added.ID);
  EXPECT_EQ(row.ContentHash, HashContent("full row"));
  EXPECT_TRUE(row.Pinned);
  EXPECT_TRUE(row.IsSensitive);
  EXPECT_EQ(row.Source, "watch");
  EXPECT_FALSE(row.LastUsedAt.has_value());
}

}  // namespace
}  // namespace kv::store::testing
