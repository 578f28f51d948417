/*
 * Keeps the one-row search_backlog table, which records the clip ids still waiting for the
 * full-text index, and works that range down. Open widens the range to an open end before an
 * import inserts. Seal then caps it at the highest clip id. IndexStep indexes a bounded run of the
 * oldest pending ids and moves indexedTo past them, all in one immediate transaction. Every change
 * goes through setRange, which deletes the row once the range is empty, so an empty table means
 * nothing is pending.
 */
#include "store/search_backlog.h"

#include <algorithm>
#include <limits>

#include "store/clip_rows.h"
#include "store/full_text.h"

namespace kv::store::backlog {
namespace {

// While an import inserts, every id above its start is pending.
constexpr int64_t kOpenEnd = std::numeric_limits<int64_t>::max();

// The table is rewritten rather than updated, so it never holds more than the one row written
// here. An empty range such as {500, 500} after the last step leaves no row at all.
Result<> setRange(Db& db, Range range) {
  if (auto ok = db.Run("DELETE FROM search_backlog"); !ok) return ok;
  if (range.hi <= range.indexedTo) return {};
  auto insert = db.Prepare("INSERT INTO search_backlog (indexed_to, hi) VALUES (?, ?)");
  if (!insert) return Fail(insert.error());
  return insert->Bind(1, range.indexedTo).Bind(2, range.hi).Run();
}

Result<> runBetween(Db& db, std::string_view sql, int64_t above, int64_t upTo) {
  auto stmt = db.Prepare(sql);
  if (!stmt) return Fail(stmt.error());
  return stmt->Bind(1, above).Bind(2, upTo).Run();
}

struct StepRange {
  int64_t end = 0;   // the last id of the step
  int64_t rows = 0;  // clips in it
};

// About maxBytes of text after indexedTo.
Result<StepRange> stepRange(Db& db, Range range, int64_t maxBytes, int64_t maxRows) {
  // CAST to BLOB makes length() count bytes rather than characters, so maxBytes bounds the UTF-8
  // text handed to the tokenizer.
  auto stmt = db.Prepare("SELECT id, length(CAST(content AS BLOB)) FROM clips WHERE id > ? AND id <= ? ORDER BY id LIMIT ?");
  if (!stmt) return Fail(stmt.error());
  stmt->Bind(1, range.indexedTo).Bind(2, range.hi).Bind(3, maxRows);
  int64_t bytes = 0;
  StepRange step{range.indexedTo, 0};
  for (;;) {
    auto row = stmt->Step();
    if (!row) return Fail(row.error());
    if (!*row) {
      // Fewer rows than maxRows means no clip lies between the last id read and hi, so the step
      // may run to hi and empty the backlog. With range (100, 200] and only ids 150 and 180, end
      // becomes 200.
      if (step.rows < maxRows) step.end = range.hi;
      return step;
    }
    step.end = stmt->Int(0);
    ++step.rows;
    bytes += stmt->Int(1);
    // The clip that crosses maxBytes is kept, so a step takes at least one clip even when its text
    // alone exceeds the limit.
    if (bytes >= maxBytes) return step;
  }
}

}  // namespace

Result<std::optional<Range>> Read(Db& db) {
  auto stmt = db.Prepare("SELECT indexed_to, hi FROM search_backlog WHERE hi > indexed_to ORDER BY indexed_to LIMIT 1");
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  if (!*row) return std::optional<Range>{};
  return std::optional<Range>(Range{stmt->Int(0), stmt->Int(1)});
}

Result<int64_t> PendingRows(Db& db, Range range) {
  return queryInt(db, "SELECT count(*) FROM clips WHERE id > ? AND id <= ?", {range.indexedTo, range.hi});
}

Result<> Open(Db& db, int64_t lastId) {
  auto current = Read(db);
  if (!current) return Fail(current.error());
  int64_t indexedTo = lastId;
  if (*current) {
    indexedTo = std::min((*current)->indexedTo, lastId);
    // Ids in (hi, lastId] were indexed by the triggers after the old backlog was sealed, so they
    // leave the index and the joined range is pending alike. An old (100, 150] with lastId 300
    // unindexes 151 to 300 and opens (100, max].
    if (lastId > (*current)->hi) {
      if (auto ok = runBetween(db, fulltext::kUnindexRowsBetween, (*current)->hi, lastId); !ok) return ok;
    }
  }
  return setRange(db, {indexedTo, kOpenEnd});
}

Result<> Seal(Db& db) {
  auto current = Read(db);
  if (!current) return Fail(current.error());
  if (!*current) return {};
  auto last = queryInt(db, "SELECT coalesce(max(id), 0) FROM clips", {});
  if (!last) return Fail(last.error());
  return setRange(db, {(*current)->indexedTo, *last});
}

Result<Step> IndexStep(Db& db, int64_t maxBytes, int64_t maxRows) {
  auto tx = Transaction::Begin(db, /*immediate=*/true);
  if (!tx) return Fail(tx.error());
  auto current = Read(db);
  if (!current) return Fail(current.error());
  if (!*current) return Step{};
  const Range range = **current;
  auto step = stepRange(db, range, maxBytes, maxRows);
  if (!step) return Fail(step.error());
  if (auto ok = runBetween(db, fulltext::kIndexRowsBetween, range.indexedTo, step->end); !ok) return Fail(ok.error());
  if (auto ok = setRange(db, {step->end, range.hi}); !ok) return Fail(ok.error());
  if (auto ok = tx->Commit(); !ok) return Fail(ok.error());
  return Step{step->rows, step->end >= range.hi};
}

}  // namespace kv::store::backlog
