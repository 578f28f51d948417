#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared
// statements, and transactions that roll back unless committed.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;
struct Fts5Context;
struct Fts5ExtensionApi;
struct fts5_api;
struct fts5_tokenizer;

namespace kv::store {

class Db;

// A function over one full-text match, callable in that match's query.
using FullTextFunction = void (*)(const Fts5ExtensionApi* api, Fts5Context* match, sqlite3_context* result, int argc,
                                  sqlite3_value** argv);
// A plain SQL function of a fixed number of arguments.
using SqlFunction = void (*)(sqlite3_context* result, int argc, sqlite3_value** argv);

class Stmt {
 public:
  Stmt(Stmt&& other) noexcept;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  Stmt& Bind(int index, int64_t value);
  Stmt& Bind(int index, std::string_view value);
  Stmt& BindNull(int index);

  // true: a row is ready; false: done.
  Result<bool> Step();
  // Runs to completion, ignoring rows.
  Result<> Run();
  // Makes the statement ready to bind and run again.
  void Reset();

  int64_t Int(int column) const;
  bool IsNull(int column) const;
  std::string Text(int column) const;

 private:
  friend class Db;
  Stmt(Db& db, sqlite3_stmt* stmt, bool* inUse) : db_(db), stmt_(stmt), inUse_(inUse) {}
  Db& db_;
  sqlite3_stmt* stmt_;
  bool* inUse_;  // the cache slot to give back; null for a one-off statement
};

class Db {
 public:
  enum class Access { ReadWrite, ReadOnly };
  // ReadWrite creates the file when missing.
  static Result<std::unique_ptr<Db>> Open(const std::filesystem::path& file, Access access = Access::ReadWrite);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs a script of one or more statements, prepared afresh.
  Result<> Exec(std::string_view sql);
  // Runs one statement through the statement cache.
  Result<> Run(std::string_view sql);
  // Statements are prepared once per SQL text and reused: the store runs a
  // handful of fixed statements per capture, and parsing them dominated.
  Result<Stmt> Prepare(std::string_view sql);
  // For a text that is not run again.
  Result<Stmt> PrepareOnce(std::string_view sql);
  int64_t LastInsertRowid() const;
  int64_t Changes() const;
  // Rows changed by every statement since the connection opened.
  int64_t TotalChanges() const;
  // Changes whenever another connection commits to the file.
  Result<int64_t> DataVersion();
  Error LastError() const;
  // Makes `name(table, ...)` callable in full-text queries on this connection.
  Result<> AddFullTextFunction(const char* name, FullTextFunction function);
  // Ends the statement running on the connection, from any thread.
  void Interrupt();
  // Makes `tokenize='name'` usable by full-text tables on this connection.
  Result<> AddFullTextTokenizer(const char* name, const fts5_tokenizer& tokenizer);
  // A deterministic function without side effects.
  Result<> AddFunction(const char* name, int argc, SqlFunction function);

 private:
  explicit Db(sqlite3* handle) : handle_(handle) {}
  Result<fts5_api*> fullTextApi();
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };
  sqlite3* handle_;
  std::unordered_map<std::string, Cached> cache_;
};

// BEGIN on construction, ROLLBACK on destruction unless Commit succeeded.
class Transaction {
 public:
  static Result<Transaction> Begin(Db& db, bool immediate = false);
  Transaction(Transaction&& other) noexcept : db_(other.db_), open_(other.open_) { other.open_ = false; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<> Commit();

 private:
  explicit Transaction(Db& db) : db_(db) {}
  Db& db_;
  bool open_ = true;
};

}  // namespace kv::store
