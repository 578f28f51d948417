// Opening existing databases: permissions, old schemas, the full-text index.
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "base/manual_task_runner.h"
#include "platform/platform_name.h"
#include "store_fixture.h"

namespace kv::store::testing {
namespace {

using ::testing::ElementsAre;

// Creates clips.db with raw SQL, as an older build would have left it.
void WriteDatabase(const std::filesystem::path& dir, const char* sql) { ASSERT_TRUE(RunOnOtherConnection(dir, sql)); }

constexpr const char* kOldSchemaWithoutSensitive = R"sql(
CREATE TABLE clips (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT NOT NULL, content_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL, last_used_at INTEGER, use_count INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL DEFAULT 'watch');
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO clips (content, content_hash, created_at) VALUES ('alpha beta', 'h1', 10), ('gamma', 'h2', 20);
)sql";

// A database as the build before the trigram index left it: a word index
// keyed by clip id, its triggers, schema version 3.
constexpr const char* kVersion3WithWordIndex = R"sql(
CREATE TABLE clips (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT NOT NULL, content_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL, last_used_at INTEGER, use_count INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0, source TEXT NOT NULL DEFAULT 'watch', is_sensitive INTEGER NOT NULL DEFAULT 0);
CREATE INDEX idx_clips_created ON clips(created_at DESC);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE VIRTUAL TABLE clips_fts USING fts5(content, content='clips', content_rowid='id');
CREATE TRIGGER clips_ai AFTER INSERT ON clips BEGIN
  INSERT INTO clips_fts(rowid, content) VALUES (new.id, new.content);
END;
CREATE TRIGGER clips_ad AFTER DELETE ON clips BEGIN
  INSERT INTO clips_fts(clips_fts, rowid, content) VALUES ('delete', old.id, old.content);
END;
CREATE TRIGGER clips_au AFTER UPDATE OF content ON clips BEGIN
  INSERT INTO clips_fts(clips_fts, rowid, content) VALUES ('delete', old.id, old.content);
  INSERT INTO clips_fts(rowid, content) VALUES (new.id, new.content);
END;
INSERT INTO clips (content, content_hash, created_at, pinned) VALUES
  ('我们使用Python开发工具', 'h1', 10, 1), ('old words', 'h2', 20, 0);
INSERT INTO settings VALUES ('schema_version', '3'), ('fts_built', 'true');
)sql";

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class OpenTest : public StoreTest {
 protected:
  void SetUp() override {}  // each test prepares the file first
};

TEST_F(OpenTest, OldDatabaseGainsSensitiveColumnAndFullTextIndex) {
  WriteDatabase(dir.path(), kOldSchemaWithoutSensitive);
  store = Open();
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->FtsReady());
  auto clips = store->ListHistory(0, 10, "");
  ASSERT_TRUE(clips);
  ASSERT_EQ(clips->size(), 2u);
  EXPECT_FALSE((*clips)[0].IsSensitive);
  // Rows written before the index existed are found through it.
  EXPECT_THAT(Contents(*store->ListHistory(0, 10, "bet")), ElementsAre("alpha beta"));
  EXPECT_EQ(store->GetStringSetting("fts_built", "").value, "true");
  EXPECT_EQ(store->GetIntSetting("schema_version", 0), 7);
}

// Building the index of an older database held the opening thread for
// minutes at a million clips: the rows wait in the backlog instead, found
// by substring until the idle task has indexed them.
TEST_F(OpenTest, OldDatabaseOpensAtOnceAndIndexesItsRowsWhenIdle) {
  WriteDatabase(dir.path(), kVersion3WithWordIndex);
  ManualTaskRunner runner;
  auto opened = Store::Open(dir.path(), runner);
  ASSERT_TRUE(opened);
  store = std::move(*opened);
  EXPECT_TRUE(store->FtsReady());
  EXPECT_EQ(*store->SearchBacklog(), 2);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_THAT(History("使用Python"), ElementsAre("我们使用Python开发工具"));
    EXPECT_THAT(History("WORDS"), ElementsAre("old words"));
    EXPECT_EQ(*store->CountHistory("o"), 2);
    runner.Advance(IdleMaintenance::kIdle * 3);
    EXPECT_EQ(*store->SearchBacklog(), 0);
  }
  EXPECT_TRUE(store->Close());
  runner.Shutdown();
  EXPECT_TRUE(IndexMatchesTable(dir.path()));
}

// Version 5's triggers index every row: kept, they would index the rows of
// an import's backlog twice and take rows out of the index that it never held.
TEST_F(OpenTest, Version5TriggersAreReplaced) {
  store = Open();
  Add("kept words");
  store.reset();
  WriteDatabase(dir.path(), R"sql(
DROP TRIGGER clips_ai; DROP TRIGGER clips_ad; DROP TRIGGER clips_au;
CREATE TRIGGER clips_ai AFTER INSERT ON clips BEGIN
  INSERT INTO clips_fts(rowid, content) VALUES (new.created_at * 4194304 + new.id % 4194304, new.content || char(1, 1));
END;
CREATE TRIGGER clips_ad AFTER DELETE ON clips BEGIN
  INSERT INTO clips_fts(clips_fts, rowid, content)
    VALUES ('delete', old.created_at * 4194304 + old.id % 4194304, old.content || char(1, 1));
END;
UPDATE settings SET value = '5' WHERE key = 'schema_version';
)sql");
  ManualTaskRunner runner;
  auto opened = Store::Open(dir.path(), runner);
  ASSERT_TRUE(opened);
  store = std::move(*opened);
  EXPECT_EQ(store->GetIntSetting("schema_version", 0), 7);
  EXPECT_EQ(*store->SearchBacklog(), 0);
  ASSERT_TRUE(store->ImportHistoryJSON(R"({"clips": [{"content": "imported words"}, {"content": "gone words"}]})"));
  ASSERT_TRUE(store->Delete(store->ListHistory(0, 1, "gone")->front().ID));
  EXPECT_THAT(History("words"), ElementsAre("imported words", "kept words"));
  runner.Advance(IdleMaintenance::kIdle * 3);
  EXPECT_THAT(History("words"), ElementsAre("imported words", "kept words"));
  EXPECT_TRUE(store->Close());
  runner.Shutdown();
  EXPECT_TRUE(IndexMatchesTable(dir.path()));
}

TEST_F(OpenTest, FailedFullTextSetUpFallsBackToSubstringSearch) {
  // Something that is not an FTS5 table already holds the index's name.
  WriteDatabase(dir.path(), (std::string(kOldSchemaWithoutSensitive) +
                             "INSERT INTO clips (content, content_hash, created_at) VALUES ('Foobar', 'h3', 30),"
                             "('100%', 'h4', 40), ('1000', 'h5', 50), ('a_b', 'h6', 60), ('axb', 'h7', 70);"
                             "CREATE VIEW clips_fts AS SELECT 1 AS content;").c_str());
  store = Open();
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->FtsReady());
  EXPECT_THAT(History("OOB"), ElementsAre("Foobar"));  // inside a word, any ASCII case
  EXPECT_EQ(*store->CountHistory("beta alpha"), 0);      // words are one substring here
  EXPECT_EQ(*store->CountHistory("alpha b"), 1);
  EXPECT_THAT(History("0%"), ElementsAre("100%"));  // wildcards match only themselves
  EXPECT_THAT(History("a_b"), ElementsAre("a_b"));
}

TEST_F(OpenTest, ReopeningKeepsIndexInStepWithoutRebuilding) {
  store = Open();
  Add("first words");
  Reopen();
  Add("second words");
  EXPECT_EQ(*store->CountHistory("words"), 2);
  ASSERT_TRUE(store->Delete(store->ListHistory(0, 1, "")->front().ID));
  EXPECT_THAT(History("words"), ElementsAre("first words"));
}

// Version 4 indexed the bare texts: words of one or two characters at a
// text's end were not in its vocabulary. The index is built again.
TEST_F(OpenTest, Version4IndexIsRebuiltWithTheEndMarks) {
  store = Open();
  Add("ends in 开发");
  Add("xy");
  store.reset();
  WriteDatabase(dir.path(), R"sql(
DROP TRIGGER clips_ai; DROP TRIGGER clips_ad; DROP TRIGGER clips_au; DROP TABLE clips_fts; DROP VIEW clips_fts_source;
CREATE VIEW clips_fts_source AS SELECT created_at * 4194304 + id % 4194304 AS key, content FROM clips;
CREATE VIRTUAL TABLE clips_fts USING fts5(content, content='clips_fts_source', content_rowid='key', tokenize='trigram');
CREATE TRIGGER clips_ai AFTER INSERT ON clips BEGIN
  INSERT INTO clips_fts(rowid, content) VALUES (new.created_at * 4194304 + new.id % 4194304, new.content);
END;
INSERT INTO clips_fts(clips_fts) VALUES ('rebuild');
UPDATE settings SET value = '4' WHERE key = 'schema_version';
)sql");
  store = Open();
  ASSERT_TRUE(store->FtsReady());
  EXPECT_EQ(store->GetIntSetting("schema_version", 0), 7);
  for (int i = 0; i < 100; ++i) Add("other " + std::to_string(i));  // the short words are rare now
  EXPECT_THAT(History("开发"), ElementsAre("ends in 开发"));
  EXPECT_THAT(History("y"), ElementsAre("xy"));
  EXPECT_TRUE(IndexMatchesTable(dir.path()));
}

// An index of unfolded trigrams, or one folded by another Unicode version,
// would not find "crème" for "creme", or would take rows out of the index
// by other trigrams than it put in. It is built again in the background;
// meanwhile the clips are found by folded substring.
TEST_F(OpenTest, IndexFoldedOtherwiseIsBuiltAgainWhileSearchable) {
  struct Case {
    const char* name;
    const char* sql;
  } cases[] = {
      {"unfolded trigrams", R"sql(
DROP TRIGGER clips_ai; DROP TRIGGER clips_ad; DROP TRIGGER clips_au; DROP TABLE clips_fts;
CREATE VIRTUAL TABLE clips_fts USING fts5(content, content='clips_fts_source', content_rowid='key', tokenize='trigram');
INSERT INTO clips_fts(clips_fts) VALUES ('rebuild');
UPDATE settings SET value = '6' WHERE key = 'schema_version';
)sql"},
      {"another Unicode version", "UPDATE settings SET value = '1.1.0' WHERE key = 'search_folding';"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path());
    store = Open();
    Add("la Crème brûlée");
    Add("Übersicht");
    Add("plain");
    store.reset();
    WriteDatabase(dir.path(), c.sql);
    ManualTaskRunner runner;
    auto opened = Store::Open(dir.path(), runner);
    ASSERT_TRUE(opened);
    store = std::move(*opened);
    EXPECT_EQ(*store->SearchBacklog(), 3);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      EXPECT_THAT(History("creme"), ElementsAre("la Crème brûlée"));
      EXPECT_THAT(History("UBERSICHT brulee"), ElementsAre());
      EXPECT_THAT(History("ü"), ElementsAre("Übersicht", "la Crème brûlée"));
      runner.Advance(IdleMaintenance::kIdle * 3);
      EXPECT_EQ(*store->SearchBacklog(), 0);
    }
    EXPECT_EQ(store->GetIntSetting("schema_version", 0), 7);
    EXPECT_TRUE(store->Close());
    store.reset();
    runner.Shutdown();
    EXPECT_TRUE(IndexMatchesTable(dir.path()));
  }
}

TEST_F(OpenTest, StoredMaxHistoryIsReadAndClampedToItsRange) {
  struct Case {
    const char* stored;
    int64_t want;
  } cases[] = {{"250", 250}, {"3", 10}, {"0", 10}, {"-5", 10}, {"abc", 500}, {"1000000", 1000000}, {"5000000", 1000000}};
  for (const auto& c : cases) {
    WriteDatabase(dir.path(), (std::string("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                           "INSERT OR REPLACE INTO settings VALUES ('max_history', '") +
                               c.stored + "');").c_str());
    store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->MaxHistory(), c.want) << c.stored;
    store.reset();
  }
}

TEST_F(OpenTest, DatabaseFilesAreReadableByTheOwnerOnly) {
  if (platform::kPlatformName == "windows") {
    GTEST_SKIP() << "Windows has no POSIX modes: the per-user profile folder's access list keeps the files private";
  }
  store = Open();
  Add("secret");
  for (const char* name : {"clips.db", "clips.db-wal"}) {
    const auto status = std::filesystem::status(dir.path() / name);
    ASSERT_TRUE(std::filesystem::exists(status)) << name;
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << name;
  }
}

TEST_F(OpenTest, Version3DatabaseKeepsItsClipsAndGainsTheTrigramIndex) {
  WriteDatabase(dir.path(), kVersion3WithWordIndex);
  store = Open();
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->FtsReady());
  EXPECT_THAT(History(), ElementsAre("old words", "我们使用Python开发工具"));
  EXPECT_THAT(History("使用Python"), ElementsAre("我们使用Python开发工具"));  // was not found before
  EXPECT_THAT(History("words"), ElementsAre("old words"));
  Add("new words");
  ASSERT_TRUE(store->Delete(History("old")[0] == "old words" ? store->ListHistory(1, 1, "")->front().ID : 0));
  EXPECT_THAT(History("words"), ElementsAre("new words"));
  EXPECT_TRUE(store->ListFrequent(10)->front().Pinned);
  Reopen();
  EXPECT_THAT(History("words"), ElementsAre("new words"));
}

TEST_F(OpenTest, NewerSchemaIsRefusedAndLeftUntouched) {
  WriteDatabase(dir.path(), (std::string(kVersion3WithWordIndex) +
                             "UPDATE settings SET value = '99' WHERE key = 'schema_version';").c_str());
  const auto before = ReadAll(dir.path() / "clips.db");
  auto opened = Store::Open(dir.path(), clock);
  ASSERT_FALSE(opened);
  EXPECT_THAT(opened.error().message, ::testing::HasSubstr("schema version 99 is newer"));
  EXPECT_EQ(ReadAll(dir.path() / "clips.db"), before);
}

// A checkpoint inside a capture's commit syncs the disk; with a task runner
// the log is checkpointed only by the idle task.
TEST_F(OpenTest, WriteAheadLogIsCheckpointedWhenIdleNotInsideCommits) {
  ManualTaskRunner runner;
  auto opened = Store::Open(dir.path(), runner);
  ASSERT_TRUE(opened);
  auto& s = **opened;
  const auto mainSize = [&] { return std::filesystem::file_size(dir.path() / "clips.db"); };
  runner.Advance(std::chrono::seconds(60));  // the open's own writes
  const auto before = mainSize();
  // Well past the default of 1000 pages at which a commit checkpoints.
  for (int i = 0; i < 1500; ++i) ASSERT_TRUE(s.AddClip(std::string(3000, 'a' + i % 26) + std::to_string(i), kSourceWatch, false));
  EXPECT_EQ(mainSize(), before);
  runner.Advance(IdleMaintenance::kIdle * 3);
  EXPECT_GT(mainSize(), before);
  EXPECT_TRUE(s.Close());
  runner.Shutdown();
}

// Merging the index's segments inside a capture's commit made every few
// dozenth capture slow; with a task runner they are merged when idle, and
// without one the commits keep merging as before.
TEST_F(OpenTest, IndexSegmentsAreMergedWhenIdleNotInsideCommits) {
  store.reset();
  constexpr int kCaptures = 40;
  const auto capture = [&](Store& s, int i) {
    ASSERT_TRUE(s.AddClip("segment " + std::to_string(i), kSourceWatch, false));
  };
  {
    ManualTaskRunner runner;
    auto opened = Store::Open(dir.path(), runner);
    ASSERT_TRUE(opened);
    runner.Advance(std::chrono::seconds(60));
    for (int i = 0; i < kCaptures; ++i) capture(**opened, i);
    EXPECT_GE(IndexSegments(dir.path()), kCaptures);
    runner.Advance(IdleMaintenance::kIdle * 3);
    EXPECT_LT(IndexSegments(dir.path()), kCaptures / 2);
    EXPECT_EQ(*(*opened)->CountHistory("segment"), kCaptures);
    EXPECT_TRUE((*opened)->Close());
    runner.Shutdown();
  }
  store = Open();
  for (int i = kCaptures; i < 2 * kCaptures; ++i) capture(*store, i);
  EXPECT_LT(IndexSegments(dir.path()), kCaptures / 2);
  EXPECT_EQ(*store->CountHistory("segment"), 2 * kCaptures);
}

// An index built whole at open (a history of an older build) merged its
// segments level by level as it grew, rewriting it several times over; it
// is merged once, at the end, into a single segment.
TEST_F(OpenTest, IndexBuiltAtOpenIsMergedIntoOneSegment) {
  // Some megabytes of postings: the index flushes a segment per megabyte.
  WriteDatabase(dir.path(), (std::string(kOldSchemaWithoutSensitive) + R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500)
INSERT INTO clips (content, content_hash, created_at) SELECT hex(randomblob(1000)), 'r' || i, 100 + i FROM n;
)sql").c_str());
  store = Open();
  ASSERT_TRUE(store->FtsReady());
  EXPECT_EQ(IndexSegments(dir.path()), 1);
  EXPECT_THAT(History("alpha"), ElementsAre("alpha beta"));
  EXPECT_TRUE(IndexMatchesTable(dir.path()));
}

TEST_F(OpenTest, UnopenableFileIsAnError) {
  std::filesystem::create_directories(dir.path() / "clips.db");  // a directory in its place
  EXPECT_FALSE(Store::Open(dir.path(), clock).has_value());
}

}  // namespace
}  // namespace kv::store::testing
