#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using SearchTest = StoreTest;

TEST(FtsMatchQuery, QuotesEachWordAsPrefixPhrase) {
  struct Case {
    const char* filter;
    const char* want;
  } cases[] = {
      {"hello", "\"hello\"*"},
      {"  two\t words\n", "\"two\"* \"words\"*"},
      {"sa\"y", "\"say\"*"},
      {"**star*", "\"star\"*"},
      {"a*b", "\"a*b\"*"},  // inner asterisks stay inside the quoted phrase
      {"\" ** \"\"", ""},
      {"中文\u3000词", "\"中文\"* \"词\"*"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ftsMatchQuery(c.filter), c.want) << c.filter;
}

TEST(EscapeLike, EscapesWildcardsAndTheEscapeCharacter) {
  EXPECT_EQ(escapeLike(R"(100%_a\b)"), R"(100\%\_a\\b)");
  EXPECT_EQ(escapeLike("plain"), "plain");
}

TEST_F(SearchTest, ListsNewestFirstWithPagingDefaults) {
  for (int i = 0; i < 60; ++i) Add("item " + std::to_string(i));
  auto page = store->ListHistory(-5, 0, "  ");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 50u);
  EXPECT_EQ(page->front().Content, "item 59");
  EXPECT_THAT(Contents(*store->ListHistory(58, 10, "")), ElementsAre("item 1", "item 0"));
  EXPECT_EQ(*store->CountHistory(""), 60);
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

TEST_F(SearchTest, FullTextMatchesEveryWordAsTokenPrefix) {
  Add("the quick brown fox");
  Add("fox hunting season");
  Add("foobar baz");
  Add("a 中文文本 b");
  EXPECT_THAT(History("brown qui"), ElementsAre("the quick brown fox"));  // any order, prefixes
  EXPECT_THAT(History("fox"), ElementsAre("fox hunting season", "the quick brown fox"));
  EXPECT_THAT(History("FOX"), ElementsAre("fox hunting season", "the quick brown fox"));
  EXPECT_THAT(History("bar"), IsEmpty());  // not a token prefix
  EXPECT_THAT(History("中文"), ElementsAre("a 中文文本 b"));
  EXPECT_THAT(History("文本"), IsEmpty());  // the CJK run is one token
  EXPECT_EQ(*store->CountHistory("fox"), 2);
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
