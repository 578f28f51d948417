#include "store/maintenance.h"

#include "applog/applog.h"
#include "store/full_text.h"
#include "store/repair.h"
#include "store/search_backlog.h"
#include "store/search_folding.h"

namespace kv::store {

Result<std::shared_ptr<IdleMaintenance>> IdleMaintenance::Start(const std::filesystem::path& file,
                                                                  TaskRunner& runner) {
  auto db = Db::Open(file);
  if (!db) return Fail(db.error());
  if (auto ok = (*db)->Exec("PRAGMA busy_timeout=5000"); !ok) return Fail(ok.error());
  if (auto ok = AddSearchFolding(**db); !ok) return Fail(ok.error());
  return std::make_shared<IdleMaintenance>(std::move(*db), runner, file);
}

void IdleMaintenance::NoteActivity() {
  activity_.fetch_add(1, std::memory_order_relaxed);
  if (!scheduled_.exchange(true)) schedule();
}

void IdleMaintenance::schedule() {
  runner_.After(kIdle, [self = shared_from_this()](std::stop_token stop) { self->tick(stop); });
}

void IdleMaintenance::tick(std::stop_token stop) {
  if (stop.stop_requested()) return;
  const uint64_t now = activity_.load();
  waited_ += kIdle;
  if (now != seenActivity_ && waited_ < kLongest) {  // still busy: look again later
    seenActivity_ = now;
    schedule();
    return;
  }
  seenActivity_ = now;
  waited_ = {};
  scheduled_ = false;
  {
    std::lock_guard lock(mu_);
    indexBacklogLocked(stop, now);
    mergeFullTextLocked(stop);
    // PASSIVE never blocks the store's writer; the next writer reuses the
    // log from its start once every frame is back in the database.
    if (db_) (void)db_->Exec("PRAGMA wal_checkpoint(PASSIVE)");
    if (!stop.stop_requested()) checkIntegrityLocked();
  }
  // Activity that came while this round ended found it still scheduled.
  if (activity_.load() != now && !scheduled_.exchange(true)) schedule();
}

// Each step is its own short transaction, so a capture arriving meanwhile
// waits for one step at most. A step that merged nothing changes fewer than
// two rows: the index is tidy.
void IdleMaintenance::mergeFullTextLocked(std::stop_token stop) {
  while (db_ && !stop.stop_requested()) {
    const int64_t before = db_->TotalChanges();
    if (!db_->Run(fulltext::kMergeStep) || db_->TotalChanges() - before < 2) return;
  }
}

// Step by step while the store stays idle: a caller that comes waits for
// one step at most, and the next tick goes on where this one stopped. The
// steps' small segments are merged once the backlog is done: merging after
// every step rewrote the postings so often that it took half again the CPU.
void IdleMaintenance::indexBacklogLocked(std::stop_token stop, uint64_t activity) {
  if (!db_) return;
  if (!backlog_) {
    auto range = backlog::Read(*db_);
    if (!range || !*range) return;
    auto rows = backlog::PendingRows(*db_, **range);
    backlog_ = Backlog{rows ? *rows : 0, runner_.clock().Monotonic()};
    applog::Log("store: indexing {} clips for search in the background", backlog_->rows);
  }
  for (int steps = 0; db_ && !stop.stop_requested(); ++steps) {
    if (steps > 0 && activity_.load() != activity) return;
    auto step = backlog::IndexStep(*db_);
    if (!step) {
      applog::Log("store: indexing the search backlog failed: {}", step.error().message);
      return;
    }
    if (step->done) break;
  }
  if (stop.stop_requested() || !db_) return;
  const double seconds = std::chrono::duration<double>(runner_.clock().Monotonic() - backlog_->start).count();
  applog::Log("store: {} clips indexed for search in {:.1f} s", backlog_->rows, seconds);
  backlog_.reset();
}

// A read on this connection: the store's writes go on meanwhile.
void IdleMaintenance::checkIntegrityLocked() {
  const auto now = runner_.clock().Monotonic();
  if (!db_ || now - checkedAt_ < kIntegrityEvery) return;
  checkedAt_ = now;
  auto check = db_->Prepare("PRAGMA integrity_check(1)");
  if (!check) return;
  auto row = check->Step();
  if (stopping_) return;  // interrupted, not damaged
  const std::string finding = !row ? row.error().message : *row ? check->Text(0) : std::string("no answer");
  if (finding == "ok") return;
  applog::Log("store: the integrity check found damage ({}); the history is rebuilt at the next start", finding);
  NoteDamage(file_, finding);
}

void IdleMaintenance::Stop() {
  // A full check may be reading the whole file: the store's close (and the
  // quit) does not wait for it. Only Stop replaces db_.
  stopping_ = true;
  if (db_) db_->Interrupt();
  std::lock_guard lock(mu_);
  db_.reset();
}

}  // namespace kv::store
