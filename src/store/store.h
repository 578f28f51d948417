#pragma once
// The clip database: one SQLite file holding the history and the settings.
// All operations share one connection; each public operation holds the
// connection for its whole duration, so multi-statement operations are not
// interleaved with other callers' statements.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/task_runner.h"
#include "store/maintenance.h"
#include "store/clip.h"
#include "store/db.h"
#include "store/repair.h"

namespace kv::store {

struct QueryFilters;

// A read that never fails towards the caller: the default comes back with the error.
template <typename T>
struct SettingRead {
  T value;
  std::optional<Error> error;
};

// Outcome of reading an integer setting without a default.
struct IntLookup {
  int64_t value = 0;
  bool found = false;
  std::optional<Error> error;
};

struct ImportResult {
  int64_t imported = 0;  // in the history now
  int64_t skipped = 0;   // empty texts
  int64_t dropped = 0;   // stored, then deleted by the history limit
};

inline constexpr int64_t kDefaultMaxHistory = 500;
inline constexpr int64_t kMinMaxHistory = 10;
inline constexpr int64_t kMaxMaxHistory = 1'000'000;
// Larger than any export of a full history of ordinary clips; the bound
// keeps a hostile file from filling the disk.
inline constexpr size_t kImportLimitBytes = size_t{2} * 1024 * 1024 * 1024;
// The longest string an import document may hold: the reader holds one
// whole, so this bounds the import's memory whatever the document's size.
inline constexpr size_t kImportStringLimitBytes = size_t{16} * 1024 * 1024;

std::string HashContent(std::string_view text);
// A filter split for the trigram index, its words folded (base/fold.h):
// words of three or more characters as one full-text query (every word a
// substring), shorter ones scanned for.
struct SearchTerms {
  std::string match;
  std::vector<std::string> scanWords;   // each held by the folded text (kv_holds)
  std::vector<std::string> shortWords;  // the words of scanWords (searchTerms only)
  std::vector<std::string> longWords;   // the words of match (searchTerms only)
  // Where some word is matched by runs of its trigrams: where they must sit
  // (word_runs.h).
  std::string runsLayout;
  bool matchesNothing = false;  // in the index
  // Every word, for the rows waiting for the index; none when no row waits.
  std::vector<std::string> pendingWords;
  // The typed filters as conditions on the clips c, each " AND ...".
  std::string filters;
};
SearchTerms searchTerms(std::string_view filter);
std::string ftsMatchQuery(std::string_view filter);

class Store {
 public:
  // Creates the directory, opens "clips.db" in it and migrates it.
  static Result<std::unique_ptr<Store>> Open(const std::filesystem::path& dir,
                                             const Clock& clock = SystemClock());
  // As above, with the write-ahead log checkpointed in the background when
  // the store is idle instead of inside a commit.
  static Result<std::unique_ptr<Store>> Open(const std::filesystem::path& dir, TaskRunner& runner);
  // For reading beside (or without) the program that owns the database:
  // nothing is migrated or written, so a database of another schema version
  // is refused. Reads see the last commit of a running program (WAL).
  static Result<std::unique_ptr<Store>> OpenReadOnly(const std::filesystem::path& dir);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  Result<> Close();
  // Set when the file was found damaged at open and rebuilt.
  const std::optional<Repair>& Repaired() const { return repaired_; }

  // Clips.
  bool IsLatestContent(std::string_view text);
  // app: the name of the application it was copied from, when known.
  Result<std::optional<Clip>> AddClip(std::string_view text, std::string_view source, bool sensitive,
                                      std::string_view app = {});
  Result<Clip> GetByID(int64_t id);
  Result<> Delete(int64_t id);
  Result<> Pin(int64_t id, bool pinned);
  Result<> RecordUse(int64_t id);
  Result<> BumpToLatest(int64_t id);
  Result<> ClearHistory();
  Result<> ClearAllHistory(bool includePinned);
  Result<int64_t> PurgeOlderThan(int64_t cutoffUnix);
  Result<> SetMaxHistory(int64_t count);
  int64_t MaxHistory() const { return maxHistory_.load(); }
  bool FtsReady() const { return ftsReady_; }
  // Clips not yet in the full-text index (found by substring meanwhile).
  Result<int64_t> SearchBacklog();

  // Settings.
  SettingRead<std::string> GetStringSetting(std::string_view key, std::string_view def);
  // The stored interface language, normalised; the default when unreadable.
  std::string UserLanguage();
  Result<> SetStringSetting(std::string_view key, std::string_view value);
  SettingRead<bool> GetBoolSetting(std::string_view key, bool def);
  Result<> SetBoolSetting(std::string_view key, bool value);
  int64_t GetIntSetting(std::string_view key, int64_t def);
  Result<> SetIntSetting(std::string_view key, int64_t value);
  IntLookup getIntSetting(std::string_view key);
  Result<> setIntSetting(std::string_view key, int64_t value);
  Result<> SavePreferences(const std::map<std::string, std::string>& values, int64_t maxHistory,
                           int64_t retentionCutoffUnix);
  // How many clips SavePreferences would delete with these limits.
  Result<int64_t> CountTrimmed(int64_t maxHistory, int64_t retentionCutoffUnix);

  // Listing and search.
  Result<std::vector<Clip>> ListHistory(int64_t offset, int64_t limit, std::string_view filter);
  // With atMost, counting stops there: a page needs to know whether more
  // follow, not how many thousands match.
  Result<int64_t> CountHistory(std::string_view filter, std::optional<int64_t> atMost = std::nullopt);
  Result<std::vector<Clip>> ListFrequent(int64_t limit);
  // How far a search's /pattern/ was checked; nothing without a pattern.
  struct PatternReach {
    int64_t checked = 0;
    bool stopped = false;  // the bounds ended it before the last candidate
  };
  Result<std::optional<PatternReach>> SearchPatternReach(std::string_view filter);
  // For a search that found nothing: the same search with one word spelled
  // one edit apart, as the history holds it, most found first (suggest.cpp).
  Result<std::vector<std::string>> SuggestWords(std::string_view filter);
  // Candidates a pattern is run on at most, and for how long.
  static constexpr int64_t kPatternCandidates = 5000;
  static constexpr std::chrono::milliseconds kPatternTime{250};

  // Import and export.
  Result<std::string> ExportHistoryJSON(bool pinnedOnly);
  Result<ImportResult> ImportHistoryJSON(std::string_view document);
  // Reads the document as it streams from the file.
  Result<ImportResult> ImportHistoryFile(const std::filesystem::path& file);

  // One clip of an import document.
  struct ImportItem {
    std::string content;
    bool pinned = false;
    std::optional<int64_t> createdAt;
  };

 private:
  Store(std::unique_ptr<Db> db, const Clock& clock);
  static Result<std::unique_ptr<Store>> openFile(const std::filesystem::path& dir, const Clock& clock);
  void indexBacklogAtOnceLocked(bool mergeAll);

  Result<> refuseNewerSchemaLocked();
  Result<> migrateLocked();
  bool setUpFullTextLocked();
  void setMergePolicyLocked(std::span<const std::string_view> settings);
  struct Upserted {
    Clip clip;
    bool inserted;
  };
  Result<Upserted> upsertClipLocked(std::string_view trimmed, std::string_view source, bool sensitive,
                                    std::string_view app);
  // The id of the application's name, added when new; none without a name.
  Result<std::optional<int64_t>> appIdLocked(std::string_view app);
  // The clip, and whether the trim after an insert succeeded.
  struct Added {
    Clip clip;
    Result<> trimmed;
  };
  Result<Added> addClipLocked(std::string_view trimmed, std::string_view source, bool sensitive,
                              std::string_view app);
  // Rows in clips, from the cache while no other connection has written.
  Result<int64_t> rowCountLocked();
  Result<> trimAfterInsertLocked();
  Result<> dropExcessLocked();
  Result<int64_t> captureTimeLocked();
  Result<ImportResult> importDocument(std::streambuf& source);
  // The second reading of a checked document: which "clips" value holds the
  // clips, how many, and what to say when the document is not as checked.
  struct ImportPass {
    int clipsValue = 0;
    int64_t clips = 0;
    Error invalid;
  };
  Result<> importLocked(Db& db, std::streambuf& source, const ImportPass& pass, ImportResult& result);
  // Keeps the `keep` newest clips and every pinned one.
  Result<> trimToLimitLocked(int64_t keep);
  Result<> updateByID(std::string_view sql, int64_t value, int64_t id);

  // Locks the connection and runs f on it; fails when the store was closed.
  template <typename F>
  auto withConnection(F&& f) -> decltype(f(std::declval<Db&>())) {
    std::lock_guard lock(mu_);
    if (!db_) return Fail("store closed");
    noteActivityLocked();
    return f(*db_);
  }
  void noteActivityLocked() {
    if (maintenance_) maintenance_->NoteActivity();
  }
  SettingRead<std::optional<std::string>> readSetting(std::string_view key);
  SettingRead<std::optional<std::string>> readSettingLocked(std::string_view key);
  Result<> writeSettingLocked(std::string_view key, std::string_view value);
  Result<std::string_view> checkFilter(std::string_view filter);
  // A search's words and its filters as conditions; none when the filters
  // match no clip.
  struct Query {
    std::string words;
    std::string conditions;
    std::optional<std::string> pattern;
  };
  Result<std::optional<Query>> queryLocked(std::string_view filter);
  Result<std::optional<std::string>> filterConditionsLocked(const QueryFilters& filters);
  Result<SearchTerms> searchTermsLocked(std::string_view filter);
  // searchTermsLocked's answer for the filter split last, while nothing was
  // written since: the page and the count of one search split one filter.
  Result<SearchTerms> reusedSearchTermsLocked(std::string_view filter);
  // The index's terms that start with a short word, as one full-text group;
  // none when the word is better searched by a scan.
  Result<std::optional<std::string>> shortWordGroupLocked(std::string_view word);
  // The long words' phrases, each word whole or as runs of its trigrams.
  Result<std::string> longWordsMatchLocked(std::span<const std::string> words, std::string& layout);
  // The starts of the newest clips' texts, folded.
  Result<std::span<const std::string>> newestTextsLocked();
  // Changes whenever this connection or another writes: this connection's
  // total changes and the file's data version.
  Result<std::pair<int64_t, int64_t>> writeMarkLocked();
  std::string importTooLargeMessage();
  Result<Stmt> prepareSearchLocked(const std::string& sql, const SearchTerms& terms, std::initializer_list<int64_t> tail);
  Result<std::vector<Clip>> listHistoryLocked(int64_t offset, int64_t limit, std::string_view filter);
  Result<std::vector<Clip>> listQueryLocked(int64_t offset, int64_t limit, const Query& query);
  Result<int64_t> countQueryLocked(const Query& query, std::optional<int64_t> atMost);
  // A pattern is matched against the clips the rest of the query finds,
  // newest first, as many as the bounds allow (pattern_search.cpp).
  struct PatternScan {
    std::vector<int64_t> ids;  // of the matches, newest first
    int64_t checked = 0;       // clips the pattern was run on
    bool stopped = false;      // a bound ended the scan before the last candidate
  };
  Result<const PatternScan*> patternScanLocked(std::string_view filter, const Query& query);
  Result<std::vector<Clip>> patternPageLocked(int64_t offset, int64_t limit, std::string_view filter,
                                              const Query& query);

  mutable std::mutex mu_;  // the one connection
  std::unique_ptr<Db> db_;
  std::shared_ptr<IdleMaintenance> maintenance_;
  const Clock& clock_;
  std::atomic<int64_t> maxHistory_{kDefaultMaxHistory};
  std::optional<Repair> repaired_;  // set during open only
  bool ftsReady_ = false;
  bool runsCheck_ = false;  // the connection can place runs of a word's trigrams
  std::vector<std::string> newest_;
  std::optional<std::pair<int64_t, int64_t>> newestAt_;  // writeMarkLocked when read
  struct SplitFilter {
    std::string filter;
    std::pair<int64_t, int64_t> at;  // writeMarkLocked when it was split
    SearchTerms terms;
  };
  std::optional<SplitFilter> lastSplit_;
  struct ScannedPattern {
    std::string filter;
    std::pair<int64_t, int64_t> at;  // writeMarkLocked when it was scanned
    PatternScan scan;
  };
  std::optional<ScannedPattern> lastPattern_;
  // Rows in clips, known while only this object has written since it was
  // counted; lets the trim after an insert avoid scanning the table.
  std::optional<int64_t> rowCount_;
  int64_t countedAtVersion_ = -1;
};

}  // namespace kv::store
