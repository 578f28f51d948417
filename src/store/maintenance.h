#pragma once
// Background upkeep of the database on a connection of its own, once the
// store has been idle for a moment: indexes the rows waiting for the
// full-text index (search_backlog.h), merges the index's segments,
// checkpoints the write-ahead log and now and then checks the whole file
// (damage found is noted for the next open to repair, repair.h). A capture's commit then neither
// merges the index nor waits for the checkpoint's disk syncs; WAL with
// synchronous=NORMAL keeps every commit durable across a crash either way.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "base/error.h"
#include "base/task_runner.h"
#include "store/db.h"

namespace kv::store {

class IdleMaintenance : public std::enable_shared_from_this<IdleMaintenance> {
 public:
  static constexpr TaskRunner::Duration kIdle = std::chrono::seconds(1);
  // Under activity that never pauses, the checkpoint still runs this often.
  static constexpr TaskRunner::Duration kLongest = std::chrono::seconds(30);
  // The full check reads the whole file: rarely, on an idle store.
  static constexpr TaskRunner::Duration kIntegrityEvery = std::chrono::hours(6);

  static Result<std::shared_ptr<IdleMaintenance>> Start(const std::filesystem::path& file, TaskRunner& runner);

  // Cheap; called on every store operation.
  void NoteActivity();
  // Closes the connection; later ticks do nothing.
  void Stop();

  IdleMaintenance(std::unique_ptr<Db> db, TaskRunner& runner, std::filesystem::path file)
      : db_(std::move(db)), runner_(runner), file_(std::move(file)), checkedAt_(runner.clock().Monotonic()) {}

 private:
  void schedule();
  void tick(std::stop_token stop);
  void mergeFullTextLocked(std::stop_token stop);
  void indexBacklogLocked(std::stop_token stop, uint64_t activity);
  void checkIntegrityLocked();

  std::mutex mu_;  // db_
  std::unique_ptr<Db> db_;
  TaskRunner& runner_;
  const std::filesystem::path file_;
  std::chrono::nanoseconds checkedAt_;  // touched by ticks only
  std::atomic<uint64_t> activity_{0};
  std::atomic<bool> scheduled_{false};
  std::atomic<bool> stopping_{false};
  uint64_t seenActivity_ = 0;      // touched by ticks only, which never overlap
  TaskRunner::Duration waited_{};  // since the first tick of this round
  struct Backlog {
    int64_t rows = 0;
    std::chrono::nanoseconds start{};
  };
  std::optional<Backlog> backlog_;  // being indexed; touched by ticks only
};

}  // namespace kv::store
