#include <sqlite3.h>

#include <thread>

#include "store/setting_values.h"
#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using ::testing::ElementsAre;
using ClipsTest = StoreTest;

TEST(HashContent, IsLowerHexSha256) {
  EXPECT_EQ(HashContent("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HashContent("").size(), 64u);
}

TEST_F(ClipsTest, AddStoresTrimmedTextAndRepeatMovesExistingRowToTop) {
  const Clip first = Add("  hello\n");
  EXPECT_EQ(first.Content, "hello");
  EXPECT_EQ(first.ContentHash, HashContent("hello"));
  EXPECT_EQ(first.Source, "watch");
  EXPECT_FALSE(first.LastUsedAt.has_value());
  Add("other");

  const Clip again = Add("hello");
  EXPECT_EQ(again.ID, first.ID);
  EXPECT_EQ(again.CreatedAt, first.CreatedAt + 2);
  EXPECT_THAT(History(), ElementsAre("hello", "other"));
}

TEST_F(ClipsTest, WhiteSpaceOnlyAddsNothing) {
  auto added = store->AddClip(" \t\u3000\n", kSourceWatch, false);
  ASSERT_TRUE(added.has_value());
  EXPECT_FALSE(added->has_value());
  EXPECT_EQ(*store->CountHistory(""), 0);
}

TEST_F(ClipsTest, RepeatKeepsPinAndUsesAndOnlyRaisesSensitiveFlag) {
  const Clip pinned = Add("pinned text");
  ASSERT_TRUE(store->Pin(pinned.ID, true));
  ASSERT_TRUE(store->RecordUse(pinned.ID));
  Add("secret-ish", /*sensitive=*/true);

  const Clip repinned = Add("pinned text");
  EXPECT_TRUE(repinned.Pinned);
  EXPECT_EQ(repinned.UseCount, 1);

  EXPECT_TRUE(Add("secret-ish", false).IsSensitive);  // an existing flag is never cleared
  EXPECT_TRUE(Add("pinned text", true).IsSensitive);  // and a new one is recorded
  EXPECT_TRUE(store->GetByID(repinned.ID)->IsSensitive);
}

TEST_F(ClipsTest, IsLatestContentComparesWithTheNewestClip) {
  EXPECT_FALSE(store->IsLatestContent("   "));
  EXPECT_FALSE(store->IsLatestContent("a"));
  Add("a");
  Add("b");
  EXPECT_TRUE(store->IsLatestContent(" b\n"));
  EXPECT_FALSE(store->IsLatestContent("a"));
}

TEST_F(ClipsTest, TrimKeepsNewestAndEveryPinnedClip) {
  std::vector<Clip> clips;
  for (int i = 0; i < 20; ++i) clips.push_back(Add("clip " + std::to_string(i)));
  // Pinned clips among the oldest survive every later trim.
  for (int i : {0, 4, 7}) ASSERT_TRUE(store->Pin(clips[i].ID, true));
  ASSERT_TRUE(store->SetMaxHistory(10));
  for (int i = 20; i < 40; ++i) Add("clip " + std::to_string(i));

  auto history = History();
  ASSERT_EQ(history.size(), 13u);
  EXPECT_EQ(history.front(), "clip 39");
  EXPECT_EQ(history[9], "clip 30");
  EXPECT_THAT(std::vector(history.begin() + 10, history.end()), ElementsAre("clip 7", "clip 4", "clip 0"));
}

TEST_F(ClipsTest, TrimStaysCorrectAfterDeletesAndOtherWriters) {
  ASSERT_TRUE(store->SetMaxHistory(10));
  for (int i = 0; i < 10; ++i) Add("a" + std::to_string(i));
  ASSERT_TRUE(store->Delete(store->ListHistory(0, 1, "")->front().ID));  // a9

  // Another connection (a second instance of the program) deletes rows.
  ASSERT_TRUE(RunOnOtherConnection(dir.path(), "DELETE FROM clips WHERE content IN ('a0','a1')"));
  EXPECT_EQ(*store->CountHistory(""), 7);

  for (int i = 0; i < 3; ++i) Add("b" + std::to_string(i));
  // 7 left + 3 new = 10: nothing may be trimmed.
  EXPECT_EQ(History().size(), 10u);
  Add("b3");
  EXPECT_EQ(History().size(), 10u);
  EXPECT_EQ(History().back(), "a3");
}

// A clock set back (or clips imported from a machine ahead) put every stored
// time after "now": the trim after the insert deleted the new copy itself.
TEST_F(ClipsTest, NewCopySurvivesItsTrimWhileTheClockIsBehind) {
  ASSERT_TRUE(store->SetMaxHistory(10));
  for (int i = 0; i < 10; ++i) Add("ahead " + std::to_string(i));
  clock.SetUnix(clock.NowUnix() - 86'400);
  auto added = store->AddClip("while behind", kSourceWatch, false);
  ASSERT_TRUE(added && *added);
  EXPECT_TRUE(store->GetByID((*added)->ID));
  EXPECT_EQ(History().front(), "while behind");
  EXPECT_TRUE(store->IsLatestContent("while behind"));
  EXPECT_EQ(History().size(), 10u);
  const auto oldest = store->ListHistory(9, 1, "");
  ASSERT_TRUE(store->BumpToLatest(oldest->front().ID));
  EXPECT_EQ(store->GetByID(oldest->front().ID)->CreatedAt, (*added)->CreatedAt);  // not back in the clock's past
}

// The trim runs two deletes; when the second failed the cached row count
// kept the first one's rows and later trims kept too few or too many clips.
TEST_F(ClipsTest, RowCountStaysRightWhenTheTrimFailsHalfway) {
  ASSERT_TRUE(store->SetMaxHistory(10));
  Add("older 0");
  Add("older 1");
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(store->AddClip("tie " + std::to_string(i), kSourceWatch, false));
  // Another writer adds two rows (the count is taken afresh) and makes the
  // delete of the first clip of the tied second fail.
  ASSERT_TRUE(RunOnOtherConnection(dir.path(),
                                   "CREATE TRIGGER keep BEFORE DELETE ON clips WHEN old.content = 'tie 0' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                   "INSERT INTO clips (content, content_hash, created_at) VALUES "
                                   "('other 0', 'h0', 1800000000), ('other 1', 'h1', 1800000000);"));
  // 13 rows: the two older ones go by the first delete, the tied second's
  // first row by the second, which fails.
  EXPECT_FALSE(store->AddClip("newer", kSourceWatch, false));
  EXPECT_EQ(*store->CountHistory(""), static_cast<int64_t>(History().size()));
}

TEST_F(ClipsTest, MutationsByIdIgnoreMissingRows) {
  const Clip c = Add("x");
  clock.SetUnix(1'800'000'000);
  ASSERT_TRUE(store->RecordUse(c.ID));
  ASSERT_TRUE(store->RecordUse(c.ID));
  ASSERT_TRUE(store->BumpToLatest(c.ID));
  auto got = store->GetByID(c.ID);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->UseCount, 2);
  EXPECT_EQ(got->LastUsedAt, 1'800'000'000);
  EXPECT_EQ(got->CreatedAt, 1'800'000'000);

  EXPECT_TRUE(store->Delete(9999));
  EXPECT_TRUE(store->Pin(9999, true));
  ASSERT_TRUE(store->Delete(c.ID));
  auto missing = store->GetByID(c.ID);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());
}

TEST_F(ClipsTest, ClearAndPurgeSparePinnedClips) {
  const Clip old = Add("old");
  const Clip pinnedOld = Add("pinned old");
  ASSERT_TRUE(store->Pin(pinnedOld.ID, true));
  clock.SetUnix(clock.NowUnix() + 100);
  Add("new");

  auto purged = store->PurgeOlderThan(old.CreatedAt + 50);
  ASSERT_TRUE(purged);
  EXPECT_EQ(*purged, 1);
  EXPECT_THAT(History(), ElementsAre("new", "pinned old"));

  ASSERT_TRUE(store->ClearHistory());
  EXPECT_THAT(History(), ElementsAre("pinned old"));
  EXPECT_EQ(*store->CountHistory(""), 1);
  ASSERT_TRUE(store->ClearAllHistory(true));
  EXPECT_TRUE(History().empty());
}

TEST_F(ClipsTest, ConcurrentAddsOfTheSameTextKeepOneRow) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 50; ++i) (void)store->AddClip("same " + std::to_string(i % 5), kSourceImport, false);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*store->CountHistory(""), 5);
}

TEST_F(ClipsTest, OperationsAfterCloseFailInsteadOfCrashing) {
  ASSERT_TRUE(store->Close());
  EXPECT_FALSE(store->AddClip("x", kSourceWatch, false));
  EXPECT_FALSE(store->ListHistory(0, 10, ""));
  EXPECT_FALSE(store->IsLatestContent("x"));
  EXPECT_EQ(store->GetBoolSetting("k", true).value, true);
}

}  // namespace
}  // namespace kv::store::testing
