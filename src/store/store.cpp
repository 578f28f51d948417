// Opening the database: file permissions, schema, pragmas, column migrations
// and the full-text index.
#include "store/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "applog/applog.h"
#include "base/fold.h"
#include "platform/crypto.h"
#include "store/clip_rows.h"
#include "store/data_dir.h"
#include "store/db.h"
#include "store/full_text.h"
#include "store/search_backlog.h"
#include "store/search_folding.h"
#include "store/setting_values.h"
#include "store/settings_keys.h"
#include "store/word_runs.h"

namespace kv::store {
namespace {

constexpr const char* kDatabaseFile = "clips.db";
// 4: the recency indexes and the trigram full-text index keyed by recency.
// 5: the indexed texts end in two marks, for words of one or two characters.
// 6: rows can wait for the index in search_backlog; the triggers skip them.
// 7: the index holds folded trigrams (a tokenizer of this program's own);
//    clips name the application they were copied from (apps).
constexpr int64_t kSchemaVersion = 7;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS clips (
  id           INTEGER PRIMARY KEY AUTOINCREMENT,
  content      TEXT    NOT NULL,
  content_hash TEXT    NOT NULL,
  created_at   INTEGER NOT NULL,
  last_used_at INTEGER,
  use_count    INTEGER NOT NULL DEFAULT 0,
  pinned       INTEGER NOT NULL DEFAULT 0,
  source       TEXT    NOT NULL DEFAULT 'watch',
  is_sensitive INTEGER NOT NULL DEFAULT 0,
  app_id       INTEGER
);
CREATE TABLE IF NOT EXISTS apps (
  id   INTEGER PRIMARY KEY,
  name TEXT    NOT NULL UNIQUE
);
CREATE INDEX IF NOT EXISTS idx_clips_hash ON clips(content_hash);
CREATE INDEX IF NOT EXISTS idx_clips_frequent ON clips(use_count DESC, last_used_at DESC);
DROP INDEX IF EXISTS idx_clips_created;
CREATE INDEX IF NOT EXISTS idx_clips_recency ON clips(created_at DESC, id DESC);
CREATE INDEX IF NOT EXISTS idx_clips_pinned ON clips(created_at DESC, id DESC) WHERE pinned = 1;
CREATE INDEX IF NOT EXISTS idx_clips_key ON clips(created_at * 4194304 + id % 4194304);
CREATE TABLE IF NOT EXISTS settings (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

// The search box's filters that few clips pass walk only those.
constexpr std::string_view kFilterIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_clips_app ON clips(app_id, created_at DESC, id DESC) WHERE app_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_clips_sensitive ON clips(created_at DESC, id DESC) WHERE is_sensitive = 1;
)sql";

constexpr std::string_view kPragmas[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=NORMAL",
    "PRAGMA temp_store=MEMORY",
    "PRAGMA busy_timeout=5000",
};

// Earlier builds kept a word index keyed by id, then a trigram index of the
// bare texts, then one of the unfolded texts, with the same names: they go,
// and the new index is built once.
constexpr std::string_view kDropOldIndex = R"sql(
DROP TRIGGER IF EXISTS clips_ai;
DROP TRIGGER IF EXISTS clips_ad;
DROP TRIGGER IF EXISTS clips_au;
DROP TABLE IF EXISTS clips_fts;
DROP VIEW IF EXISTS clips_fts_source;
DELETE FROM settings WHERE key = 'fts_built';
)sql";
constexpr std::string_view kDropTriggers = R"sql(
DROP TRIGGER IF EXISTS clips_ai;
DROP TRIGGER IF EXISTS clips_ad;
DROP TRIGGER IF EXISTS clips_au;
)sql";

// The history holds secrets in the clear: other local users must not read
// it. SQLite gives the -wal and -shm files the database file's mode.
Result<> restrictDatabaseFile(const std::filesystem::path& file) {
#ifndef _WIN32
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(std::string("open ") + file.string() + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);
  ::close(fd);
#else
  (void)file;
#endif
  return {};
}

}  // namespace

std::string HashContent(std::string_view text) {
  const auto digest = platform::Sha256(text);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(digest.size() * 2, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

Store::Store(std::unique_ptr<Db> db, const Clock& clock) : db_(std::move(db)), clock_(clock) {}

Store::~Store() { (void)Close(); }

Result<std::unique_ptr<Store>> Store::Open(const std::filesystem::path& dir, TaskRunner& runner) {
  auto store = openFile(dir, runner.clock());
  if (!store) return store;
  auto maintenance = IdleMaintenance::Start(dir / kDatabaseFile, runner);
  if (!maintenance) return Fail(maintenance.error());
  std::lock_guard lock((*store)->mu_);
  // The background task takes over: a commit never checkpoints itself, nor
  // merges the index while the task keeps up.
  if (auto ok = (*store)->db_->Exec("PRAGMA wal_autocheckpoint=0"); !ok) return Wrap("pragma", ok.error());
  (*store)->setMergePolicyLocked(fulltext::kBackgroundMerging);
  (*store)->maintenance_ = std::move(*maintenance);
  (*store)->maintenance_->NoteActivity();  // a backlog left by the last run resumes
  return store;
}

Result<std::unique_ptr<Store>> Store::Open(const std::filesystem::path& dir, const Clock& clock) {
  auto store = openFile(dir, clock);
  if (!store) return store;
  std::lock_guard lock((*store)->mu_);
  (*store)->indexBacklogAtOnceLocked(/*mergeAll=*/true);
  return store;
}

Result<std::unique_ptr<Store>> Store::OpenReadOnly(const std::filesystem::path& dir) {
  auto db = Db::Open(dir / kDatabaseFile, Db::Access::ReadOnly);
  if (!db) return Fail(db.error());
  // A search tokenizes its words as the index did.
  if (auto ok = AddSearchFolding(**db); !ok) return Wrap("search folding", ok.error());
  std::unique_ptr<Store> store(new Store(std::move(*db), SystemClock()));
  std::lock_guard lock(store->mu_);
  if (auto ok = store->db_->Exec("PRAGMA busy_timeout=5000"); !ok) return Wrap("pragma", ok.error());
  auto stored = store->readSettingLocked(keys::kSchemaVersion);
  if (stored.error) return Fail(*stored.error);
  std::optional<int64_t> version;
  if (stored.value) {
    if (auto parsed = parseIntSetting(*stored.value)) version = *parsed;
  }
  if (version != kSchemaVersion) {
    return Fail(fmt::format("database schema version {} is not this program's ({}); start the program once",
                            version ? std::to_string(*version) : std::string("unknown"), kSchemaVersion));
  }
  auto built = store->readSettingLocked(keys::kFtsBuilt);
  store->ftsReady_ = built.value && parseBoolSetting(*built.value);
  store->runsCheck_ = AddRunsCheck(*store->db_).has_value();
  return store;
}

Result<std::unique_ptr<Store>> Store::openFile(const std::filesystem::path& dir, const Clock& clock) {
  if (const std::error_code ec = CreatePrivateDirectories(dir)) {
    return Fail("mkdir " + dir.string() + ": " + ec.message());
  }

  const auto file = dir / kDatabaseFile;
  if (auto ok = restrictDatabaseFile(file); !ok) return Fail(ok.error());
  auto damage = FindDamage(file);
  if (!damage) return Fail(damage.error());
  std::optional<std::filesystem::path> aside;
  if (*damage) {
    auto moved = MoveAside(file, clock.NowUnix());
    if (!moved) return Fail(moved.error());
    aside = std::move(*moved);
    if (auto ok = restrictDatabaseFile(file); !ok) return Fail(ok.error());
  }
  auto db = Db::Open(file);
  if (!db) return Fail(db.error());

  // The index's triggers tokenize every write.
  if (auto ok = AddSearchFolding(**db); !ok) return Wrap("search folding", ok.error());
  std::unique_ptr<Store> store(new Store(std::move(*db), clock));
  std::lock_guard lock(store->mu_);
  if (auto ok = store->migrateLocked(); !ok) return Fail(ok.error());
  if (aside) {
    auto saved = CarryOver(*aside, *store->db_);
    if (!saved) return Fail("repair: " + saved.error().message);
    store->repaired_ = Repair{.finding = **damage, .keptAside = *aside, .savedClips = *saved};
    store->rowCount_.reset();
    applog::Log("store: {} is damaged ({}); kept as {}, {} clips saved into a new database", file.string(), **damage,
                aside->string(), *saved);
  }
  // Without it a word is matched by the phrase of all its trigrams.
  store->runsCheck_ = AddRunsCheck(*store->db_).has_value();

  if (auto stored = store->readSettingLocked(keys::kMaxHistory); stored.value) {
    if (auto parsed = parseIntSetting(*stored.value)) {
      // The program never writes a value below the minimum; a smaller one
      // would let the trim after an insert delete the clip just added.
      store->maxHistory_ = std::clamp(*parsed, kMinMaxHistory, kMaxMaxHistory);
    }
  }
  return store;
}

Result<> Store::Close() {
  std::lock_guard lock(mu_);
  if (maintenance_) maintenance_->Stop();
  maintenance_.reset();
  db_.reset();
  return {};
}

// A newer program may have changed what the rows mean: writing to its
// database could lose data, so it is refused before anything is written.
Result<> Store::refuseNewerSchemaLocked() {
  auto hasSettings = queryInt(*db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'", {});
  if (!hasSettings) return Fail(hasSettings.error());
  if (*hasSettings == 0) return {};
  auto stored = readSettingLocked(keys::kSchemaVersion);
  if (stored.error) return Fail(*stored.error);
  if (!stored.value) return {};
  auto version = parseIntSetting(*stored.value);
  if (version && *version > kSchemaVersion) {
    return Fail(fmt::format("database schema version {} is newer than this program supports ({}); "
                            "refusing to open it, use a newer version of the program",
                            *version, kSchemaVersion));
  }
  return {};
}

Result<> Store::migrateLocked() {
  if (auto ok = refuseNewerSchemaLocked(); !ok) return ok;
  if (auto ok = db_->Exec(kSchema); !ok) return Wrap("migrate", ok.error());
  for (auto pragma : kPragmas) {
    if (auto ok = db_->Exec(pragma); !ok) return Wrap("pragma", ok.error());
  }
  // Databases of older builds lack the columns; on current ones this fails.
  (void)db_->Exec("ALTER TABLE clips ADD COLUMN is_sensitive INTEGER NOT NULL DEFAULT 0");
  (void)db_->Exec("ALTER TABLE clips ADD COLUMN app_id INTEGER");  // none for older clips
  if (auto ok = db_->Exec(kFilterIndexes); !ok) return Wrap("migrate", ok.error());
  ftsReady_ = setUpFullTextLocked();
  setMergePolicyLocked(fulltext::kMergingInCommits);
  (void)writeSettingLocked(keys::kSchemaVersion, std::to_string(kSchemaVersion));
  return {};
}

// Best effort: with either policy the index stays correct, only its upkeep
// moves.
void Store::setMergePolicyLocked(std::span<const std::string_view> settings) {
  if (!ftsReady_) return;
  for (auto sql : settings) (void)db_->Exec(sql);
}

bool Store::setUpFullTextLocked() {
  auto current = queryInt(*db_,
                          "SELECT count(*) FROM sqlite_master WHERE name = 'clips_fts_source' AND instr(sql, ?) > 0",
                          {fulltext::kMarkedText});
  auto folded = queryInt(*db_, "SELECT count(*) FROM sqlite_master WHERE name = 'clips_fts' AND instr(sql, ?) > 0",
                         {fulltext::kFoldedMark});
  if (!current || !folded) return false;
  if ((*current == 0 || *folded == 0) && !db_->Exec(kDropOldIndex)) return false;

  if (!db_->Exec(fulltext::kBacklogTable)) return false;
  // Older triggers would index the rows of the backlog: they are replaced.
  auto marked = queryInt(*db_,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' "
                         "AND name IN ('clips_ai', 'clips_ad', 'clips_au') AND instr(sql, ?) > 0",
                         {fulltext::kTriggerMark});
  if (!marked || (*marked != std::ssize(fulltext::kTriggers) && !db_->Exec(kDropTriggers))) return false;
  if (!db_->Exec(fulltext::kSource) || !db_->Exec(fulltext::kTable) || !db_->Exec(fulltext::kVocabulary)) return false;
  for (auto trigger : fulltext::kTriggers) {
    if (!db_->Exec(trigger)) return false;
  }
  auto built = readSettingLocked(keys::kFtsBuilt);
  auto foldedWith = readSettingLocked(keys::kSearchFolding);
  if (built.value && parseBoolSetting(*built.value) && foldedWith.value == fold::UnicodeVersion()) return true;

  // The rows of an older build wait for the index in the backlog: the
  // program starts at once and finds them by substring meanwhile.
  auto tx = Transaction::Begin(*db_, /*immediate=*/true);
  if (!tx) return false;
  if (!db_->Exec(fulltext::kClearIndex) || !backlog::Open(*db_, 0) || !backlog::Seal(*db_) ||
      !writeSettingLocked(keys::kFtsBuilt, "true") || !writeSettingLocked(keys::kSearchFolding, fold::UnicodeVersion())) {
    return false;
  }
  auto pending = backlog::Read(*db_);
  if (!pending || !tx->Commit()) return false;
  if (*pending) {
    auto rows = backlog::PendingRows(*db_, **pending);
    applog::Log("store: {} clips wait for the search index, searched by substring meanwhile", rows ? *rows : -1);
  }
  return true;
}

// Without the idle task nothing else would index the backlog: it goes into
// the index in one statement (one segment), holding the connection.
void Store::indexBacklogAtOnceLocked(bool mergeAll) {
  if (!ftsReady_ || maintenance_) return;
  auto pending = backlog::Read(*db_);
  if (!pending || !*pending) return;
  const auto start = clock_.Monotonic();
  // Spilling a large index build out of a small page cache made it write
  // the same pages to the log over and over.
  (void)db_->Exec("PRAGMA cache_size=-131072");
  // Merging level by level while the index grows rewrites every posting
  // several times over: the statement leaves its segments unmerged.
  setMergePolicyLocked(fulltext::kBackgroundMerging);
  (void)db_->Exec(fulltext::kBulkBuffer);
  constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
  auto step = backlog::IndexStep(*db_, kAll, kAll);
  if (step && mergeAll) (void)db_->Exec(fulltext::kMergeAll);
  (void)db_->Exec(fulltext::kDefaultBuffer);
  setMergePolicyLocked(fulltext::kMergingInCommits);
  (void)db_->Exec("PRAGMA cache_size=-2000");
  if (!step) {
    applog::Log("store: indexing the search backlog failed: {}", step.error().message);
    return;
  }
  applog::Log("store: {} clips indexed for search in {:.1f} s", step->rows,
              std::chrono::duration<double>(clock_.Monotonic() - start).count());
}

}  // namespace kv::store
