// Operations on single clips: capture with de-duplication, the trim that
// keeps the history at its maximum size, pinning, deletion and use records.
#include <fmt/format.h>

#include "base/utf8.h"
#include "store/clip_rows.h"
#include "store/store.h"

namespace kv::store {

Clip scanClip(const Stmt& row) {
  Clip clip;
  clip.ID = row.Int(0);
  clip.Content = row.Text(1);
  clip.ContentHash = row.Text(2);
  clip.CreatedAt = row.Int(3);
  if (!row.IsNull(4)) clip.LastUsedAt = row.Int(4);
  clip.UseCount = row.Int(5);
  clip.Pinned = row.Int(6) == 1;
  clip.Source = row.Text(7);
  clip.IsSensitive = row.Int(8) == 1;
  return clip;
}

Result<int64_t> queryInt(Db& db, std::string_view sql, std::initializer_list<SqlParam> params) {
  auto stmt = db.Prepare(sql);
  if (!stmt) return Fail(stmt.error());
  int index = 1;
  for (const auto& p : params) std::visit([&](auto value) { stmt->Bind(index++, value); }, p);
  auto row = stmt->Step();
  if (!row) return Fail(row.error());
  return *row ? stmt->Int(0) : 0;
}

Result<std::vector<Clip>> scanClips(Stmt& stmt) {
  std::vector<Clip> clips;
  for (;;) {
    auto row = stmt.Step();
    if (!row) return Fail(row.error());
    if (!*row) return clips;
    clips.push_back(scanClip(stmt));
  }
}

bool Store::IsLatestContent(std::string_view text) {
  const auto trimmed = utf8::TrimSpace(text);
  if (trimmed.empty()) return false;
  std::lock_guard lock(mu_);
  if (!db_) return false;
  auto stmt = db_->Prepare("SELECT content_hash FROM clips ORDER BY created_at DESC, id DESC LIMIT 1");
  if (!stmt) return false;
  auto row = stmt->Step();
  return row && *row && stmt->Text(0) == HashContent(trimmed);
}

Result<std::optional<Clip>> Store::AddClip(std::string_view text, std::string_view source, bool sensitive,
                                           std::string_view app) {
  const auto trimmed = utf8::TrimSpace(text);
  if (trimmed.empty()) return std::optional<Clip>{};
  return withConnection([&](Db& db) -> Result<std::optional<Clip>> {
    // Look-up and insert in one transaction: a capture racing an import of
    // the same text must not add it twice.
    auto tx = Transaction::Begin(db, /*immediate=*/true);
    if (!tx) return Fail(tx.error());
    auto added = addClipLocked(trimmed, source, sensitive, app);
    if (!added) return Fail(added.error());
    if (auto ok = tx->Commit(); !ok) {
      rowCount_.reset();
      return Fail(ok.error());
    }
    if (!added->trimmed) return Fail(added->trimmed.error());  // the row stays
    return std::optional<Clip>(std::move(added->clip));
  });
}

Result<Store::Added> Store::addClipLocked(std::string_view trimmed, std::string_view source, bool sensitive,
                                          std::string_view app) {
  auto upserted = upsertClipLocked(trimmed, source, sensitive, app);
  if (!upserted) return Fail(upserted.error());
  auto trimmed_ok = upserted->inserted ? trimAfterInsertLocked() : Result<>{};
  return Added{std::move(upserted->clip), std::move(trimmed_ok)};
}

// A capture (or a reuse) is the newest clip even while the clock is behind the stored
// times (a clock set back, an import from a machine ahead): otherwise the
// trim after the insert would delete it and the history would not show it
// at the top.
Result<int64_t> Store::captureTimeLocked() {
  auto newest = queryInt(*db_, "SELECT max(created_at) FROM clips", {});
  if (!newest) return Fail(newest.error());
  return std::max(clock_.NowUnix(), *newest);
}

Result<std::optional<int64_t>> Store::appIdLocked(std::string_view app) {
  if (app.empty()) return std::optional<int64_t>{};
  auto stmt = db_->Prepare(
      "INSERT INTO apps (name) VALUES (?) ON CONFLICT (name) DO UPDATE SET name = excluded.name RETURNING id");
  if (!stmt) return Fail(stmt.error());
  auto row = stmt->Bind(1, app).Step();
  if (!row) return Fail(row.error());
  const int64_t id = stmt->Int(0);
  if (auto rest = stmt->Run(); !rest) return Fail(rest.error());
  return std::optional<int64_t>(id);
}

Result<Store::Upserted> Store::upsertClipLocked(std::string_view trimmed, std::string_view source, bool sensitive,
                                                std::string_view app) {
  const std::string hash = HashContent(trimmed);
  auto now = captureTimeLocked();
  if (!now) return Fail(now.error());
  auto appId = appIdLocked(app);
  if (!appId) return Fail(appId.error());
  auto bindApp = [&](Stmt& stmt, int index) {
    if (*appId) stmt.Bind(index, **appId);
    else stmt.BindNull(index);
  };

  auto lookup = db_->Prepare(std::string("SELECT ") + kClipColumns +
                             " FROM clips c WHERE c.content_hash = ? ORDER BY c.id DESC LIMIT 1");
  if (!lookup) return Fail(lookup.error());
  auto found = lookup->Bind(1, hash).Step();
  if (!found) return Fail(found.error());

  if (*found) {  // a repeated text moves to the top
    Clip clip = scanClip(*lookup);
    // The application of the latest copy.
    auto update = db_->Prepare(
        "UPDATE clips SET created_at = ?, is_sensitive = MAX(is_sensitive, ?), app_id = coalesce(?, app_id) WHERE id = ?");
    if (!update) return Fail(update.error());
    update->Bind(1, *now).Bind(2, int64_t{sensitive}).Bind(4, clip.ID);
    bindApp(*update, 3);
    if (auto ok = update->Run(); !ok) return Fail(ok.error());
    clip.CreatedAt = *now;
    clip.IsSensitive = clip.IsSensitive || sensitive;
    return Upserted{std::move(clip), false};
  }

  auto insert = db_->Prepare(
      "INSERT INTO clips (content, content_hash, created_at, source, is_sensitive, app_id) VALUES (?, ?, ?, ?, ?, ?)");
  if (!insert) return Fail(insert.error());
  insert->Bind(1, trimmed).Bind(2, hash).Bind(3, *now).Bind(4, source).Bind(5, int64_t{sensitive});
  bindApp(*insert, 6);
  if (auto ok = insert->Run(); !ok) return Fail(ok.error());
  if (rowCount_) ++*rowCount_;

  Clip clip;
  clip.ID = db_->LastInsertRowid();
  clip.Content = std::string(trimmed);
  clip.ContentHash = hash;
  clip.CreatedAt = *now;
  clip.Source = std::string(source);
  clip.IsSensitive = sensitive;
  return Upserted{std::move(clip), true};
}

// Deletes the unpinned clips that are not among the maxHistory newest (ties
// in created_at broken by id, as the settings save does). Those are the
// `excess` oldest rows. With the row count cached, they are found from the
// old end of the created_at index in O(excess · log n); one ORDER BY over
// (created_at, id) would sort every row of a large same-second group, as an
// import creates.
Result<int64_t> Store::rowCountLocked() {
  auto version = db_->DataVersion();
  if (!version) return Fail(version.error());
  if (*version != countedAtVersion_) rowCount_.reset();  // another process wrote
  if (!rowCount_) {
    auto count = queryInt(*db_, "SELECT count(*) FROM clips", {});
    if (!count) return Fail(count.error());
    rowCount_ = *count;
    countedAtVersion_ = *version;
  }
  return *rowCount_;
}

Result<> Store::trimAfterInsertLocked() {
  auto trimmed = dropExcessLocked();
  if (!trimmed) rowCount_.reset();  // some rows may have gone before the failure
  return trimmed;
}

Result<> Store::dropExcessLocked() {
  auto rows = rowCountLocked();
  if (!rows) return Fail(rows.error());
  const int64_t excess = *rows - maxHistory_.load();
  if (excess <= 0) return {};

  // The creation time of the newest row to go, and how many go before it.
  auto cutoff = queryInt(*db_, "SELECT created_at FROM clips ORDER BY created_at ASC LIMIT 1 OFFSET ?", {excess - 1});
  if (!cutoff) return Fail(cutoff.error());
  auto older = queryInt(*db_, "SELECT count(*) FROM clips WHERE created_at < ?", {*cutoff});
  if (!older) return Fail(older.error());

  auto dropOlder = db_->Prepare("DELETE FROM clips WHERE pinned = 0 AND created_at < ?");
  if (!dropOlder) return Fail(dropOlder.error());
  if (auto ok = dropOlder->Bind(1, *cutoff).Run(); !ok) return ok;
  int64_t deleted = db_->Changes();

  // Within the cut-off second the index yields ids in ascending order.
  auto dropTies = db_->Prepare(
      "DELETE FROM clips WHERE pinned = 0 AND id IN "
      "(SELECT id FROM clips WHERE created_at = ? ORDER BY id ASC LIMIT ?)");
  if (!dropTies) return Fail(dropTies.error());
  if (auto ok = dropTies->Bind(1, *cutoff).Bind(2, excess - *older).Run(); !ok) return ok;
  deleted += db_->Changes();

  *rowCount_ -= deleted;
  return {};
}

Result<Clip> Store::GetByID(int64_t id) {
  return withConnection([&](Db& db) -> Result<Clip> {
    auto stmt = db.Prepare(std::string("SELECT ") + kClipColumns + " FROM clips c WHERE c.id = ?");
    if (!stmt) return Fail(stmt.error());
    auto row = stmt->Bind(1, id).Step();
    if (!row) return Fail(row.error());
    if (!*row) return Fail(Error::NotFound("sql: no rows in result set"));
    return scanClip(*stmt);
  });
}

Result<> Store::updateByID(std::string_view sql, int64_t value, int64_t id) {
  return withConnection([&](Db& db) -> Result<> {
    auto stmt = db.Prepare(sql);
    if (!stmt) return Fail(stmt.error());
    return stmt->Bind(1, value).Bind(2, id).Run();
  });
}

Result<> Store::Delete(int64_t id) {
  return withConnection([&](Db& db) -> Result<> {
    auto stmt = db.Prepare("DELETE FROM clips WHERE id = ?");
    if (!stmt) return Fail(stmt.error());
    auto ok = stmt->Bind(1, id).Run();
    if (ok && rowCount_) *rowCount_ -= db.Changes();
    return ok;
  });
}

Result<> Store::Pin(int64_t id, bool pinned) {
  return updateByID("UPDATE clips SET pinned = ? WHERE id = ?", int64_t{pinned}, id);
}

Result<> Store::RecordUse(int64_t id) {
  return updateByID("UPDATE clips SET use_count = use_count + 1, last_used_at = ? WHERE id = ?", clock_.NowUnix(), id);
}

Result<> Store::BumpToLatest(int64_t id) {
  return withConnection([&](Db& db) -> Result<> {
    auto at = captureTimeLocked();
    if (!at) return Fail(at.error());
    auto stmt = db.Prepare("UPDATE clips SET created_at = ? WHERE id = ?");
    if (!stmt) return Fail(stmt.error());
    return stmt->Bind(1, *at).Bind(2, id).Run();
  });
}

Result<> Store::ClearHistory() { return ClearAllHistory(false); }

Result<> Store::ClearAllHistory(bool includePinned) {
  return withConnection([&](Db& db) -> Result<> {
    rowCount_.reset();
    return db.Exec(includePinned ? "DELETE FROM clips" : "DELETE FROM clips WHERE pinned = 0");
  });
}

Result<int64_t> Store::PurgeOlderThan(int64_t cutoffUnix) {
  return withConnection([&](Db& db) -> Result<int64_t> {
    auto stmt = db.Prepare("DELETE FROM clips WHERE pinned = 0 AND created_at < ?");
    if (!stmt) return Fail(stmt.error());
    if (auto ok = stmt->Bind(1, cutoffUnix).Run(); !ok) return Fail(ok.error());
    rowCount_.reset();
    return db.Changes();
  });
}

Result<> Store::SetMaxHistory(int64_t count) { return SavePreferences({}, count, 0); }

}  // namespace kv::store
