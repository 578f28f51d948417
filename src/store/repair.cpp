/*
 * Detects a damaged SQLite history file and rescues what it can. FindDamage honours a note left by
 * NoteDamage while the file exists; otherwise it opens the file and runs quick_check under a time
 * budget enforced by a progress handler. MoveAside renames the file and its -wal and -shm
 * companions to a UTC-stamped name, then deletes the note, which lives beside the original path.
 * CarryOver opens a damaged file and, inside one immediate transaction on the fresh database,
 * copies clips in id order, jumping ahead over unreadable stretches, then the settings.
 */
#include "store/repair.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "store/db.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::store {
namespace {

namespace fs = std::filesystem;

// Long enough to check a history of ordinary size at every start; a larger
// file is checked in part here and in full by the idle task.
constexpr std::chrono::milliseconds kCheckBudget{500};
// Skipping past unreadable pages doubles the gap each time: a handful of
// tries crosses any file.
constexpr int kMaxSkips = 40;

// sqlite3_close_v2 defers the real close until outstanding statements are finalized, so a Handle
// may be destroyed before its Statements.
struct CloseHandle {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, CloseHandle>;

struct FinalizeStmt {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

// Beside the file, holding what the check found.
fs::path damageNote(const fs::path& file) { return fs::path(file).concat("-damage"); }

// Only these codes mean a damaged file; I/O, busy and other errors are reported as failures
// instead.
bool isDamage(int rc) { return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB; }

// Opens read-write without create, so a missing file fails here instead of becoming an empty
// database.
Result<Handle> openExisting(const fs::path& file) {
  sqlite3* raw = nullptr;
  const std::u8string name = file.u8string();
  const int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // SQLite may allocate a handle even when the open fails; wrapping it first closes it on every
  // return.
  Handle handle(raw);
  if (rc != SQLITE_OK) return Fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  return handle;
}

// Returns null on failure; callers read the reason from sqlite3_errcode on the connection.
Statement prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) return nullptr;
  return Statement(stmt);
}

// A nonzero return makes SQLite abandon the running statement with SQLITE_INTERRUPT.
int stopAtDeadline(void* deadline) {
  return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(deadline) ? 1 : 0;
}

// NULL becomes an empty string; the byte length keeps embedded NULs.
std::string columnText(sqlite3_stmt* stmt, int column) {
  const auto* text = sqlite3_column_text(stmt, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// Null when the statement cannot be prepared, yields no row, or yields NULL, as max() does on an
// empty table.
std::optional<int64_t> queryInt(sqlite3* db, std::string_view sql) {
  Statement stmt = prepare(db, sql);
  if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL) {
    return std::nullopt;
  }
  return sqlite3_column_int64(stmt.get(), 0);
}

// One clip row of the damaged file into the new one; false for a row that
// is no clip any more (its text unreadable).
Result<bool> copyClip(sqlite3_stmt* from, Db& fresh) {
  // Columns follow the scan in copyClips: 0 id, 1 content, 2 created_at, 3 last_used_at, 4
  // use_count, 5 pinned, 6 source, 7 is_sensitive. A row whose content is not text is skipped
  // without an insert.
  if (sqlite3_column_type(from, 1) != SQLITE_TEXT) return false;
  const std::string content = columnText(from, 1);
  auto insert = fresh.Prepare(
      "INSERT OR IGNORE INTO clips(id, content, content_hash, created_at, last_used_at, use_count, pinned, source, "
      "is_sensitive) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!insert) return Fail(insert.error());
  // The hash is recomputed from the content read back, not copied from the damaged row.
  insert->Bind(1, sqlite3_column_int64(from, 0)).Bind(2, content).Bind(3, HashContent(content));
  insert->Bind(4, sqlite3_column_int64(from, 2));
  if (sqlite3_column_type(from, 3) == SQLITE_NULL) {
    insert->BindNull(5);
  } else {
    insert->Bind(5, sqlite3_column_int64(from, 3));
  }
  const std::string source = columnText(from, 6);
  // Pinned and sensitive are forced to 0 or 1, and any source other than "import" becomes "watch".
  insert->Bind(6, sqlite3_column_int64(from, 4))
      .Bind(7, sqlite3_column_int64(from, 5) == 1 ? 1 : 0)
      .Bind(8, source == "import" ? std::string_view("import") : std::string_view("watch"))
      .Bind(9, sqlite3_column_int64(from, 7) == 1 ? 1 : 0);
  if (auto ran = insert->Run(); !ran) return Fail(ran.error());
  // INSERT OR IGNORE leaves Changes at 0 on a conflict, so an ignored row is not counted as saved.
  return fresh.Changes() > 0;
}

// Walks the clips in id order; where a page cannot be read, starts again
// further on.
Result<int64_t> copyClips(sqlite3* damaged, Db& fresh) {
  // The highest id to reach for: max(id), else the autoincrement sequence, else 0. It bounds how
  // far skipping may go.
  const int64_t lastId = queryInt(damaged, "SELECT max(id) FROM clips")
                             .or_else([&] { return queryInt(damaged, "SELECT seq FROM sqlite_sequence WHERE name = 'clips'"); })
                             .value_or(0);
  Statement scan = prepare(damaged,
                           "SELECT id, content, created_at, last_used_at, use_count, pinned, source, is_sensitive "
                           "FROM clips WHERE id >= ?1 ORDER BY id");
  // If clips cannot even be prepared, nothing is saved and this is not an error.
  if (!scan) return 0;
  int64_t saved = 0;
  int64_t next = 0;
  int64_t gap = 1;
  // Each pass restarts the scan at `next`; every row read moves `next` past its id and resets the
  // gap. On a read error the scan jumps `gap` ids further and doubles the gap. For example, rows 1
  // to 10 read and the 11th fails: the scan retries at 12, then 14, 18 and 26 while reads keep
  // failing.
  for (int skips = 0; skips <= kMaxSkips;) {
    sqlite3_reset(scan.get());
    sqlite3_bind_int64(scan.get(), 1, next);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(scan.get())) == SQLITE_ROW) {
      auto copied = copyClip(scan.get(), fresh);
      if (!copied) return Fail(copied.error());
      if (*copied) ++saved;
      next = sqlite3_column_int64(scan.get(), 0) + 1;
      gap = 1;
    }
    // Stops at a clean end, or when the next jump would pass lastId; at most kMaxSkips + 1 failed
    // passes happen.
    if (rc == SQLITE_DONE || lastId - next < gap) break;
    next += gap;
    gap *= 2;
    ++skips;
  }
  return saved;
}

// The user's settings, except what the migration of the new file owns.
Result<> copySettings(sqlite3* damaged, Db& fresh) {
  Statement scan = prepare(damaged, "SELECT key, value FROM settings");
  // Unreadable settings are skipped without an error.
  if (!scan) return {};
  while (sqlite3_step(scan.get()) == SQLITE_ROW) {
    const std::string key = columnText(scan.get(), 0);
    if (key == keys::kSchemaVersion || key == keys::kFtsBuilt) continue;
    // OR REPLACE lets a copied key override the value the fresh database's migration wrote.
    auto insert = fresh.Prepare("INSERT OR REPLACE INTO settings(key, value) VALUES (?1, ?2)");
    if (!insert) return Fail(insert.error());
    if (auto ran = insert->Bind(1, key).Bind(2, columnText(scan.get(), 1)).Run(); !ran) return ran;
  }
  return {};
}

}  // namespace

void NoteDamage(const fs::path& file, std::string_view finding) {
  // Truncates, so a later finding replaces an earlier one.
  std::ofstream(damageNote(file), std::ios::binary | std::ios::trunc) << finding;
}

Result<std::optional<std::string>> FindDamage(const fs::path& file) {
  std::error_code ec;
  // A note counts only while the database file exists; an empty note still reports damage.
  if (std::ifstream noted(damageNote(file), std::ios::binary); noted) {
    std::string finding{std::istreambuf_iterator<char>(noted), {}};
    if (fs::exists(file, ec)) return std::optional<std::string>(finding.empty() ? "damage noted" : finding);
  }
  // A missing file or a zero-byte regular file has nothing to check.
  if (!fs::exists(file, ec) || (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0)) return std::nullopt;
  auto db = openExisting(file);
  if (!db) return Fail(db.error());
  auto deadline = std::chrono::steady_clock::now() + kCheckBudget;
  // The handler runs every 10000 virtual-machine steps and reads `deadline` through a pointer, so
  // the local must outlive the check statement.
  sqlite3_progress_handler(db->get(), 10000, stopAtDeadline, &deadline);
  Statement check = prepare(db->get(), "PRAGMA quick_check(1)");
  // Preparing can itself fail on damage, for example an unreadable schema, and that counts as a
  // finding.
  if (!check) {
    const int rc = sqlite3_errcode(db->get());
    if (isDamage(rc)) return std::optional<std::string>(sqlite3_errmsg(db->get()));
    return Fail(sqlite3_errmsg(db->get()));
  }
  const int rc = sqlite3_step(check.get());
  if (rc == SQLITE_ROW) {
    std::string finding = columnText(check.get(), 0);
    // quick_check(1) stops after one problem and returns the single row "ok" when it finds none.
    if (finding == "ok") return std::nullopt;
    return std::optional<std::string>(std::move(finding));
  }
  if (isDamage(rc) || isDamage(sqlite3_errcode(db->get()))) return std::optional<std::string>(sqlite3_errmsg(db->get()));
  // An interrupt means the budget ran out before any damage was seen.
  if (rc == SQLITE_INTERRUPT) return std::nullopt;
  return Fail(sqlite3_errmsg(db->get()));
}

Result<fs::path> MoveAside(const fs::path& file, int64_t nowUnix) {
  const std::time_t when = static_cast<std::time_t>(nowUnix);
  const fs::path aside = fs::path(file).concat(fmt::format(".damaged-{:%Y%m%d-%H%M%S}", fmt::gmtime(when)));
  std::error_code ec;
  fs::rename(file, aside, ec);
  // If the main file cannot move, its companions and the note are left untouched.
  if (ec) return Fail("keep " + file.string() + " aside: " + ec.message());
  for (std::string_view companion : {"-wal", "-shm"}) {
    const fs::path from = fs::path(file).concat(companion);
    // Companion renames reuse `ec` and their errors are not returned; the aside path comes back
    // either way.
    if (fs::exists(from, ec)) fs::rename(from, fs::path(aside).concat(companion), ec);
  }
  fs::remove(damageNote(file), ec);
  return aside;
}

Result<int64_t> CarryOver(const fs::path& damaged, Db& fresh) {
  auto db = openExisting(damaged);
  // An unopenable damaged file saves nothing and leaves `fresh` as migrated.
  if (!db) return 0;  // nothing readable: the new database starts empty
  // Every clip and setting is copied inside this one transaction; an error returns before Commit
  // is reached.
  auto tx = Transaction::Begin(fresh, /*immediate=*/true);
  if (!tx) return Fail(tx.error());
  auto saved = copyClips(db->get(), fresh);
  if (!saved) return saved;
  if (auto settings = copySettings(db->get(), fresh); !settings) return Fail(settings.error());
  if (auto committed = tx->Commit(); !committed) return Fail(committed.error());
  return saved;
}

}  // namespace kv::store
