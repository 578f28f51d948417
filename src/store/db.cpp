/*
 * Wraps one SQLite connection, its prepared statements and its transactions. Prepare keeps one
 * statement per SQL text in cache_. A Stmt taken from the cache holds a pointer to its slot's
 * inUse flag, and on destruction it resets the statement and frees the slot instead of finalizing.
 * If a cached text is prepared again while its statement is still held, the caller gets a one-off
 * statement that is finalized on destruction. Each Stmt and Transaction holds a reference to its
 * Db, so all of them must be destroyed before the Db, whose destructor finalizes the cached
 * statements and closes the connection.
 */
#include "store/db.h"

#include <sqlite3.h>

namespace kv::store {

// The moved-from Stmt keeps a null statement and no slot, so its destructor only finalizes null,
// which SQLite ignores.
Stmt::Stmt(Stmt&& other) noexcept : db_(other.db_), stmt_(other.stmt_), inUse_(other.inUse_) {
  other.stmt_ = nullptr;
  other.inUse_ = nullptr;
}

Stmt::~Stmt() {
  if (inUse_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Reset so the next Prepare can step it from the start; bindings are cleared so stale values do
  // not carry into the next use.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *inUse_ = false;
}

Stmt& Stmt::Bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Stmt& Stmt::Bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call. The
  // explicit length means no terminating NUL is needed.
  sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Stmt& Stmt::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

Result<bool> Stmt::Step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    // Every other code, SQLITE_BUSY included, becomes a failure carrying the connection's message.
    default: return Fail(db_.LastError());
  }
}

Result<> Stmt::Run() {
  // Stops at the first error; rows are stepped past unread.
  for (;;) {
    auto row = Step();
    if (!row) return Fail(row.error());
    if (!*row) return {};
  }
}

void Stmt::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t Stmt::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Stmt::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Stmt::Text(int column) const {
  // A NULL column gives a null pointer and so reads as an empty string; IsNull tells the two
  // apart. The byte count is taken after the text so it matches the converted value.
  const auto* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<std::unique_ptr<Db>> Db::Open(const std::filesystem::path& file, Access access) {
  sqlite3* handle = nullptr;
  // SQLite takes UTF-8 file names everywhere; Windows paths are UTF-16.
  const std::u8string name = file.u8string();
  // Without the CREATE flag a ReadOnly open of a missing file fails. FULLMUTEX puts the connection
  // in serialized mode.
  const int mode = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &handle, mode | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still allocate a handle. The message is copied before close frees it.
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    return Fail(std::move(message));
  }
  sqlite3_extended_result_codes(handle, 0);
  return std::unique_ptr<Db>(new Db(handle));
}

Db::~Db() {
  // Only cached statements are finalized here; each one-off statement is finalized by its own
  // Stmt.
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
  sqlite3_close(handle_);
}

Result<> Db::Exec(std::string_view sql) {
  // A script may hold several statements; run them one after another.
  const char* next = sql.data();
  const char* const end = sql.data() + sql.size();
  while (next < end) {
    sqlite3_stmt* raw = nullptr;
    // `next` advances past each prepared statement. Example: "CREATE …; INSERT …;" runs two
    // statements. A failure stops the script, leaving the statements before it applied.
    if (sqlite3_prepare_v2(handle_, next, static_cast<int>(end - next), &raw, &next) != SQLITE_OK) {
      return Fail(LastError());
    }
    if (raw == nullptr) break;  // only white space or comments were left
    // A temporary one-off Stmt, finalized as soon as it has run.
    if (auto ok = Stmt(*this, raw, nullptr).Run(); !ok) return ok;
  }
  return {};
}

Result<> Db::Run(std::string_view sql) {
  auto stmt = Prepare(sql);
  if (!stmt) return Fail(stmt.error());
  return stmt->Run();
}

Result<Stmt> Db::Prepare(std::string_view sql) {
  // Inserts an empty slot only when the text is new.
  auto [slot, inserted] = cache_.try_emplace(std::string(sql));
  Cached& cached = slot->second;
  if (cached.stmt != nullptr && !cached.inUse) {
    cached.inUse = true;
    return Stmt(*this, cached.stmt, &cached.inUse);
  }
  sqlite3_stmt* stmt = nullptr;
  const unsigned flags = inserted ? SQLITE_PREPARE_PERSISTENT : 0;
  if (sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()), flags, &stmt, nullptr) != SQLITE_OK) {
    // The empty slot is dropped so a text that failed to prepare leaves no cache entry with a null
    // statement behind.
    if (inserted) cache_.erase(slot);
    return Fail(LastError());
  }
  // For example, a second Prepare of a text whose statement is still being stepped by an outer
  // loop.
  if (!inserted) return Stmt(*this, stmt, nullptr);  // the cached one is busy: a one-off
  cached = {stmt, true};
  // References to unordered_map elements survive rehashing, so this flag pointer stays valid for
  // as long as the entry exists.
  return Stmt(*this, stmt, &cached.inUse);
}

Result<Stmt> Db::PrepareOnce(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    return Fail(LastError());
  }
  return Stmt(*this, stmt, nullptr);
}

int64_t Db::LastInsertRowid() const { return sqlite3_last_insert_rowid(handle_); }

int64_t Db::Changes() const { return sqlite3_changes64(handle_); }

int64_t Db::TotalChanges() const { return sqlite3_total_changes64(handle_); }

Result<int64_t> Db::DataVersion() {
  auto stmt = Prepare("PRAGMA data_version");
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  // No row reads as 0.
  return *row ? stmt->Int(0) : 0;
}

Error Db::LastError() const { return Error{sqlite3_errmsg(handle_)}; }

void Db::Interrupt() { sqlite3_interrupt(handle_); }

Result<fts5_api*> Db::fullTextApi() {
  // The module hands out its interface only as a pointer bound to a query.
  auto stmt = Prepare("SELECT fts5(?1)");
  if (!stmt) return Fail(stmt.error());
  fts5_api* api = nullptr;
  // The fts5() function writes its interface pointer into `api` through this binding while the
  // statement steps. The type string must be "fts5_api_ptr" for FTS5 to accept the pointer.
  sqlite3_bind_pointer(stmt->stmt_, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  if (auto row = stmt->Step(); !row) return Fail(row.error());
  // Interface versions below 2 are refused.
  if (api == nullptr || api->iVersion < 2) return Fail("full-text functions are not available");
  return api;
}

Result<> Db::AddFullTextFunction(const char* name, FullTextFunction function) {
  auto api = fullTextApi();
  if (!api) return Fail(api.error());
  if ((*api)->xCreateFunction(*api, name, nullptr, function, nullptr) != SQLITE_OK) return Fail(LastError());
  return {};
}

Result<> Db::AddFullTextTokenizer(const char* name, const fts5_tokenizer& tokenizer) {
  auto api = fullTextApi();
  if (!api) return Fail(api.error());
  // FTS5 copies the struct.
  auto* copy = const_cast<fts5_tokenizer*>(&tokenizer);
  if ((*api)->xCreateTokenizer(*api, name, nullptr, copy, nullptr) != SQLITE_OK) return Fail(LastError());
  return {};
}

Result<> Db::AddFunction(const char* name, int argc, SqlFunction function) {
  // Registered without user data or destructor; SQLITE_DETERMINISTIC lets SQLite treat repeated
  // calls with the same arguments as one.
  if (sqlite3_create_function_v2(handle_, name, argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 function, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Fail(LastError());
  }
  return {};
}

Result<Transaction> Transaction::Begin(Db& db, bool immediate) {
  // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here rather than at the
  // first write.
  if (auto ok = db.Run(immediate ? "BEGIN IMMEDIATE" : "BEGIN"); !ok) return Fail(ok.error());
  return Transaction(db);
}

Transaction::~Transaction() {
  // The destructor cannot report a failed rollback, so its result is dropped.
  if (open_) (void)db_.Run("ROLLBACK");
}

Result<> Transaction::Commit() {
  auto ok = db_.Run("COMMIT");
  // After a failed COMMIT `open_` stays true, so the destructor still issues ROLLBACK.
  if (ok) open_ = false;
  return ok;
}

}  // namespace kv::store
