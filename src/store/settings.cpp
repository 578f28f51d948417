// Typed access to the settings table and the all-at-once save.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "i18n/texts.h"
#include "store/clip_rows.h"
#include "store/setting_values.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::store {

// The comparison is exact, so "True", " true" and "yes" all read as false.
bool parseBoolSetting(std::string_view stored) { return stored == "true" || stored == "1"; }

Result<int64_t> parseIntSetting(std::string_view stored) {
  size_t i = 0;
  while (i < stored.size() && std::isspace(static_cast<unsigned char>(stored[i]))) ++i;
  // The sign is noted before it is skipped, so from_chars below parses only the unsigned digit run
  // starting at digits.
  const bool negative = i < stored.size() && stored[i] == '-';
  if (i < stored.size() && (stored[i] == '-' || stored[i] == '+')) ++i;
  const size_t digits = i;
  while (i < stored.size() && stored[i] >= '0' && stored[i] <= '9') ++i;
  // Empty text, a lone sign, or a letter first all fail here.
  if (i == digits) return Fail("expected integer");

  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(stored.data() + digits, stored.data() + i, magnitude);
  (void)end;
  // A negative value may reach 2^63 because int64's minimum is one larger in magnitude than its
  // maximum. "-9223372036854775808" passes; "9223372036854775808" fails.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (ec != std::errc{} || magnitude > limit) return Fail("value out of range");
  if (!negative) return static_cast<int64_t>(magnitude);
  // Negating 2^63 as int64 would overflow, so that one magnitude maps straight to the minimum.
  return magnitude == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
}

// The caller holds mu_ with db_ open. A missing key comes back with neither a value nor an error.
SettingRead<std::optional<std::string>> Store::readSettingLocked(std::string_view key) {
  auto stmt = db_->Prepare("SELECT value FROM settings WHERE key = ?");
  if (!stmt) return {std::nullopt, stmt.error()};
  auto row = stmt->Bind(1, key).Step();
  if (!row) return {std::nullopt, row.error()};
  if (!*row) return {std::nullopt, std::nullopt};
  return {stmt->Text(0), std::nullopt};
}

Result<> Store::writeSettingLocked(std::string_view key, std::string_view value) {
  auto stmt = db_->Prepare(
      "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!stmt) return Fail(stmt.error());
  return stmt->Bind(1, key).Bind(2, value).Run();
}

// A closed store is reported as an error instead of dereferencing the released db_.
SettingRead<std::optional<std::string>> Store::readSetting(std::string_view key) {
  std::lock_guard lock(mu_);
  if (!db_) return {std::nullopt, Error{"store closed"}};
  return readSettingLocked(key);
}

SettingRead<std::string> Store::GetStringSetting(std::string_view key, std::string_view def) {
  auto stored = readSetting(key);
  // A missing key and a failed read both give def; only the error tells them apart.
  if (!stored.value) return {std::string(def), stored.error};
  return {std::move(*stored.value), std::nullopt};
}

std::string Store::UserLanguage() {
  // A failed read comes back as the default.
  return i18n::NormalizeLang(GetStringSetting(keys::kLanguage, i18n::kLangChinese).value);
}

Result<> Store::SetStringSetting(std::string_view key, std::string_view value) {
  return withConnection([&](Db&) { return writeSettingLocked(key, value); });
}

SettingRead<bool> Store::GetBoolSetting(std::string_view key, bool def) {
  auto stored = readSetting(key);
  if (!stored.value) return {def, stored.error};
  return {parseBoolSetting(*stored.value), std::nullopt};
}

Result<> Store::SetBoolSetting(std::string_view key, bool value) {
  return SetStringSetting(key, formatBoolSetting(value));
}

// found separates an absent key from unparsable text. "12abc" gives 12, while "abc" gives 0 with
// found set and an error.
IntLookup Store::getIntSetting(std::string_view key) {
  auto stored = readSetting(key);
  if (stored.error) return {0, false, stored.error};
  if (!stored.value) return {0, false, std::nullopt};
  auto parsed = parseIntSetting(*stored.value);
  if (!parsed) return {0, true, parsed.error()};
  return {*parsed, true, std::nullopt};
}

int64_t Store::GetIntSetting(std::string_view key, int64_t def) {
  auto lookup = getIntSetting(key);
  return lookup.found && !lookup.error ? lookup.value : def;
}

Result<> Store::setIntSetting(std::string_view key, int64_t value) { return SetStringSetting(key, std::to_string(value)); }

Result<> Store::SetIntSetting(std::string_view key, int64_t value) { return setIntSetting(key, value); }

Result<> Store::trimToLimitLocked(int64_t keep) {
  auto rows = rowCountLocked();
  if (!rows) return Fail(rows.error());
  if (*rows <= keep) return {};  // nothing to delete: skip the sort of the whole history
  rowCount_.reset();
  // Pinned clips are never deleted, even outside the newest keep, so the count can stay above
  // keep. With keep 3 and five clips whose oldest is pinned, only the second oldest goes.
  auto trim = db_->Prepare(
      "DELETE FROM clips WHERE pinned = 0 AND id NOT IN "
      "(SELECT id FROM clips ORDER BY created_at DESC, id DESC LIMIT ?)");
  if (!trim) return Fail(trim.error());
  return trim->Bind(1, keep).Run();
}

Result<> Store::SavePreferences(const std::map<std::string, std::string>& values, int64_t maxHistory,
                                int64_t retentionCutoffUnix) {
  return withConnection([&](Db& db) -> Result<> {
    auto tx = Transaction::Begin(db, /*immediate=*/true);
    if (!tx) return Fail(tx.error());
    for (const auto& [key, value] : values) {
      if (auto ok = writeSettingLocked(key, value); !ok) return ok;
    }
    // The clamped value is written after the loop, so it overwrites any max_history entry in
    // values.
    const int64_t keep = std::clamp(maxHistory, kMinMaxHistory, kMaxMaxHistory);
    if (auto ok = writeSettingLocked(keys::kMaxHistory, std::to_string(keep)); !ok) return ok;

    if (auto ok = trimToLimitLocked(keep); !ok) return ok;

    // A cutoff of zero or less turns the age purge off.
    if (retentionCutoffUnix > 0) {
      auto purge = db.Prepare("DELETE FROM clips WHERE pinned = 0 AND created_at < ?");
      if (!purge) return Fail(purge.error());
      if (auto ok = purge->Bind(1, retentionCutoffUnix).Run(); !ok) return ok;
    }
    // The purge changes the row count without trimToLimitLocked seeing it, so the cached count is
    // dropped again.
    rowCount_.reset();
    if (auto ok = tx->Commit(); !ok) return ok;
    // The limit in memory changes only once the commit has succeeded, so it matches the stored
    // one.
    maxHistory_ = keep;
    return {};
  });
}

Result<int64_t> Store::CountTrimmed(int64_t maxHistory, int64_t retentionCutoffUnix) {
  return withConnection([&](Db& db) -> Result<int64_t> {
    // Unpinned clips older than the cutoff or outside the newest maxHistory (raised to at least
    // kMinMaxHistory) are counted, each only once even when both conditions hold.
    return queryInt(db,
                    "SELECT count(*) FROM clips WHERE pinned = 0 AND (created_at < ? OR id NOT IN "
                    "(SELECT id FROM clips ORDER BY created_at DESC, id DESC LIMIT ?))",
                    {retentionCutoffUnix, std::max(maxHistory, kMinMaxHistory)});
  });
}

}  // namespace kv::store
