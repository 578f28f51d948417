#include "store/maintenance.h"

#include "store/full_text.h"

namespace kv::store {

Result<std::shared_ptr<IdleMaintenance>> IdleMaintenance::Start(const std::filesystem::path& file,
                                                                  TaskRunner& runner) {
  auto db = Db::Open(file);
  if (!db) return Fail(db.error());
  if (auto ok = (*db)->Exec("PRAGMA busy_timeout=5000"); !ok) return Fail(ok.error());
  return std::make_shared<IdleMaintenance>(std::move(*db), runner);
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
    mergeFullTextLocked(stop);
    // PASSIVE never blocks the store's writer; the next writer reuses the
    // log from its start once every frame is back in the database.
    if (db_) (void)db_->Exec("PRAGMA wal_checkpoint(PASSIVE)");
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

void IdleMaintenance::Stop() {
  std::lock_guard lock(mu_);
  db_.reset();
}

}  // namespace kv::store
