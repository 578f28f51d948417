#include "store/checkpoint.h"

namespace kv::store {

Result<std::shared_ptr<IdleCheckpointer>> IdleCheckpointer::Start(const std::filesystem::path& file,
                                                                  TaskRunner& runner) {
  auto db = Db::Open(file);
  if (!db) return Fail(db.error());
  if (auto ok = (*db)->Exec("PRAGMA busy_timeout=5000"); !ok) return Fail(ok.error());
  return std::make_shared<IdleCheckpointer>(std::move(*db), runner);
}

void IdleCheckpointer::NoteActivity() {
  activity_.fetch_add(1, std::memory_order_relaxed);
  if (!scheduled_.exchange(true)) schedule();
}

void IdleCheckpointer::schedule() {
  runner_.After(kIdle, [self = shared_from_this()](std::stop_token stop) { self->tick(stop); });
}

void IdleCheckpointer::tick(std::stop_token stop) {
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
    // PASSIVE never blocks the store's writer; the next writer reuses the
    // log from its start once every frame is back in the database.
    if (db_) (void)db_->Exec("PRAGMA wal_checkpoint(PASSIVE)");
  }
  // Activity that came while this round ended found it still scheduled.
  if (activity_.load() != now && !scheduled_.exchange(true)) schedule();
}

void IdleCheckpointer::Stop() {
  std::lock_guard lock(mu_);
  db_.reset();
}

}  // namespace kv::store
