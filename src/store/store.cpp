// Opening the database: file permissions, schema, pragmas, column migrations
// and the full-text index.
#include "store/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/crypto.h"
#include "store/db.h"
#include "store/setting_values.h"
#include "store/settings_keys.h"

namespace kv::store {
namespace {

constexpr const char* kDatabaseFile = "clips.db";
constexpr int64_t kSchemaVersion = 3;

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
  is_sensitive INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_clips_hash ON clips(content_hash);
CREATE INDEX IF NOT EXISTS idx_clips_frequent ON clips(use_count DESC, last_used_at DESC);
CREATE INDEX IF NOT EXISTS idx_clips_created ON clips(created_at DESC);
CREATE TABLE IF NOT EXISTS settings (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

constexpr std::string_view kPragmas[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=NORMAL",
    "PRAGMA temp_store=MEMORY",
    "PRAGMA busy_timeout=5000",
};

constexpr std::string_view kFullTextTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS clips_fts USING fts5(content, content='clips', content_rowid='id')";

constexpr std::string_view kFullTextTriggers[] = {
    R"sql(CREATE TRIGGER IF NOT EXISTS clips_ai AFTER INSERT ON clips BEGIN
  INSERT INTO clips_fts(rowid, content) VALUES (new.id, new.content);
END)sql",
    R"sql(CREATE TRIGGER IF NOT EXISTS clips_ad AFTER DELETE ON clips BEGIN
  INSERT INTO clips_fts(clips_fts, rowid, content) VALUES ('delete', old.id, old.content);
END)sql",
    R"sql(CREATE TRIGGER IF NOT EXISTS clips_au AFTER UPDATE OF content ON clips BEGIN
  INSERT INTO clips_fts(clips_fts, rowid, content) VALUES ('delete', old.id, old.content);
  INSERT INTO clips_fts(rowid, content) VALUES (new.id, new.content);
END)sql",
};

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

Store::~Store() = default;

Result<std::unique_ptr<Store>> Store::Open(const std::filesystem::path& dir, const Clock& clock) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Fail("mkdir " + dir.string() + ": " + ec.message());

  const auto file = dir / kDatabaseFile;
  if (auto ok = restrictDatabaseFile(file); !ok) return Fail(ok.error());
  auto db = Db::Open(file);
  if (!db) return Fail(db.error());

  std::unique_ptr<Store> store(new Store(std::move(*db), clock));
  std::lock_guard lock(store->mu_);
  if (auto ok = store->migrateLocked(); !ok) return Fail(ok.error());

  if (auto stored = store->readSettingLocked(keys::kMaxHistory); stored.value) {
    if (auto parsed = parseIntSetting(*stored.value)) {
      // The program never writes a value below the minimum; a smaller one
      // would let the trim after an insert delete the clip just added.
      store->maxHistory_ = std::max(*parsed, kMinMaxHistory);
    }
  }
  return store;
}

Result<> Store::Close() {
  std::lock_guard lock(mu_);
  db_.reset();
  return {};
}

Result<> Store::migrateLocked() {
  if (auto ok = db_->Exec(kSchema); !ok) return Wrap("migrate", ok.error());
  for (auto pragma : kPragmas) {
    if (auto ok = db_->Exec(pragma); !ok) return Wrap("pragma", ok.error());
  }
  // Databases of older builds lack the column; on current ones this fails.
  (void)db_->Exec("ALTER TABLE clips ADD COLUMN is_sensitive INTEGER NOT NULL DEFAULT 0");
  ftsReady_ = setUpFullTextLocked();
  (void)writeSettingLocked(keys::kSchemaVersion, std::to_string(kSchemaVersion));
  return {};
}

bool Store::setUpFullTextLocked() {
  if (!db_->Exec(kFullTextTable)) return false;
  for (auto trigger : kFullTextTriggers) {
    if (!db_->Exec(trigger)) return false;
  }
  auto built = readSettingLocked(keys::kFtsBuilt);
  if (built.value && parseBoolSetting(*built.value)) return true;

  if (!db_->Exec("INSERT INTO clips_fts(clips_fts) VALUES ('rebuild')")) {
    auto backfill = db_->Exec(
        "INSERT INTO clips_fts(rowid, content) "
        "SELECT id, content FROM clips WHERE id NOT IN (SELECT rowid FROM clips_fts)");
    if (!backfill) return false;
  }
  (void)writeSettingLocked(keys::kFtsBuilt, "true");
  return true;
}

}  // namespace kv::store
