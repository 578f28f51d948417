#pragma once
// Rows that are in the history but not yet in the full-text index: the ids
// in (indexed_to, hi] of the one-row table search_backlog. An import or an
// index built for an older database commits its rows at once and leaves
// their indexing to the idle task, which works through the range in short
// steps, oldest id first. Meanwhile the triggers leave those rows alone and
// searches scan them by substring (search.cpp).

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "store/db.h"

namespace kv::store::backlog {

struct Range {
  int64_t indexedTo = 0;
  int64_t hi = 0;
};

// Empty when the index holds every row.
Result<std::optional<Range>> Read(Db& db);
// Clips in the range.
Result<int64_t> PendingRows(Db& db, Range range);

// Inside the caller's transaction, before rows are inserted: every id above
// lastId waits for the index. A backlog left from before grows to reach it;
// the rows between the two were indexed meanwhile and leave the index, so
// the whole range is pending alike.
Result<> Open(Db& db, int64_t lastId);
// After the rows are in: the range ends at the last id.
Result<> Seal(Db& db);

struct Step {
  int64_t rows = 0;    // clips indexed by this step
  bool done = true;    // the backlog is empty now
};
// Indexes the oldest pending ids, about maxBytes of text and maxRows clips
// at most (at least one clip), in a transaction of its own.
inline constexpr int64_t kStepBytes = 64 * 1024;
inline constexpr int64_t kStepRows = 2000;  // short texts
Result<Step> IndexStep(Db& db, int64_t maxBytes = kStepBytes, int64_t maxRows = kStepRows);

}  // namespace kv::store::backlog
