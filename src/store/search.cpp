// Listing and searching the history: newest first, filtered through the
// full-text index when it is ready, else by substring.
#include <fmt/format.h>

#include <algorithm>

#include "base/fold.h"
#include "base/utf8.h"
#include "i18n/texts.h"
#include "store/clip_rows.h"
#include "store/search_backlog.h"
#include "store/query.h"
#include "store/search_folding.h"
#include "store/store.h"
#include "store/word_runs.h"

namespace kv::store {
namespace {

constexpr int64_t kDefaultPageSize = 50;
// Longer filters are refused: a pasted page of text would hold the database
// for seconds, and nobody types that much into a search box.
constexpr size_t kMaxFilterChars = 1000;
// How many of the newest clips, and how much of each, tell how common a word
// or trigram is.
constexpr int64_t kSample = 200;
constexpr int64_t kSampledChars = 4096;

size_t countChars(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0, len = 0; i < text.size(); i += len, ++count) (void)utf8::Decode(text, i, len);
  return count;
}

// The filter's distinct words, folded: runs of characters between runs of
// Unicode white space. A repeated word narrows nothing and would cost
// another lookup; a word that folds to nothing (a lone accent) holds nothing.
std::vector<std::string> filterWords(std::string_view filter) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < filter.size()) {
    size_t len = 0;
    if (utf8::IsSpace(utf8::Decode(filter, i, len))) {
      i += len;
      continue;
    }
    const size_t begin = i;
    while (i < filter.size() && !utf8::IsSpace(utf8::Decode(filter, i, len))) i += len;
    std::string word = fold::Text(filter.substr(begin, i - begin));
    if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
  }
  return words;
}

std::string holdsClauses(size_t count) {
  std::string sql;
  for (size_t i = 0; i < count; ++i) sql += fmt::format(" AND {}(c.content, ?)", kHolds);
  return sql;
}

// The FROM and WHERE of each way to filter; a listing adds its order and
// page, a count wraps it.
//
// Matches walk the full-text index newest first (its rowid is the recency
// key); each is joined to its row through the key's index. The unary plus
// keeps the planner on that index. Runs of a word's trigrams are placed
// before the join.
std::string runsClause(const SearchTerms& terms) {
  return terms.runsLayout.empty() ? std::string() : fmt::format(" AND {}(clips_fts, ?)", kRunsCheck);
}
std::string fullTextFrom(const SearchTerms& terms) {
  return fmt::format("FROM clips_fts f CROSS JOIN clips c WHERE clips_fts MATCH ?{} AND {} = +f.rowid{}{}",
                     runsClause(terms), kRecencyKey, holdsClauses(terms.scanWords.size()), terms.filters);
}
// Short words alone, or filters alone: a scan newest first that stops at
// the page's end.
std::string wordsFrom(const SearchTerms& terms) {
  return "FROM clips c WHERE 1" + holdsClauses(terms.scanWords.size()) + terms.filters;
}
std::string matchesFrom(const SearchTerms& terms) {
  return "FROM clips_fts WHERE clips_fts MATCH ?" + runsClause(terms);
}
// Rows waiting for the index, each word a substring: what the index will
// answer for them once it holds them.
std::string pendingFrom(const SearchTerms& terms) {
  return "FROM clips c WHERE c.id > (SELECT indexed_to FROM search_backlog) AND "
         "c.id <= (SELECT hi FROM search_backlog)" +
         holdsClauses(terms.pendingWords.size()) + terms.filters;
}
// The index's matches and the pending rows, one recency order: each side
// is walked newest first and merged up to the page's end.
std::string withPendingListSql(const SearchTerms& terms) {
  return fmt::format("SELECT {0}, f.rowid {1} UNION ALL SELECT {0}, {2} {3} ORDER BY 10 DESC LIMIT ? OFFSET ?",
                     kClipColumns, fullTextFrom(terms), kRecencyKey, pendingFrom(terms));
}
std::string withPendingFrom(std::string_view indexedFrom, const SearchTerms& terms) {
  return fmt::format("FROM (SELECT 1 {} UNION ALL SELECT 1 {})", indexedFrom, pendingFrom(terms));
}
std::string substringFrom(const SearchTerms& terms) {
  return fmt::format("FROM clips c WHERE {}(c.content, ?){}", kHolds, terms.filters);
}
constexpr std::string_view kAllFrom = "FROM clips c";

std::string listSql(std::string_view from, std::string_view order = "c.created_at DESC, c.id DESC") {
  return fmt::format("SELECT {} {} ORDER BY {} LIMIT ? OFFSET ?", kClipColumns, from, order);
}

std::string countSql(std::string_view from, bool capped) {
  return capped ? fmt::format("SELECT count(*) FROM (SELECT 1 {} LIMIT ?)", from)
                : fmt::format("SELECT count(*) {}", from);
}

// The whole filter as one substring.
SearchTerms substringTerms(std::string_view filter, std::string filters) {
  SearchTerms terms;
  terms.scanWords.push_back(fold::Text(filter));
  terms.filters = std::move(filters);
  return terms;
}
// Only the pending rows can match.
SearchTerms pendingTerms(SearchTerms& terms) {
  SearchTerms scan;
  scan.pendingWords = std::move(terms.pendingWords);
  scan.filters = std::move(terms.filters);
  return scan;
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  out += '"';
}

// FTS5 joins phrases by juxtaposition but a parenthesised group only by an
// explicit AND.
void appendGroup(std::string& match, std::string_view group, std::string_view joiner) {
  if (!match.empty()) match += joiner;
  match += group;
}

}  // namespace

SearchTerms searchTerms(std::string_view filter) {
  SearchTerms terms;
  for (auto& word : filterWords(filter)) {
    if (countChars(word) < kTrigram) {
      terms.scanWords.push_back(word);
      terms.shortWords.push_back(std::move(word));
      continue;
    }
    // A quoted phrase of trigrams: the word as a substring, any case.
    std::string phrase;
    appendQuoted(phrase, word);
    appendGroup(terms.match, phrase, " ");
    terms.longWords.push_back(std::move(word));
  }
  return terms;
}

Result<std::pair<int64_t, int64_t>> Store::writeMarkLocked() {
  auto version = db_->DataVersion();
  if (!version) return Fail(version.error());
  return std::pair{db_->TotalChanges(), *version};
}

// Each keystroke lists a page and counts: the texts are read again only
// once this connection or another has written since. Only their starts are
// kept: the sample tells how common a word is, and the newest clips may be
// megabytes each.
Result<std::span<const std::string>> Store::newestTextsLocked() {
  auto at = writeMarkLocked();
  if (!at) return Fail(at.error());
  if (newestAt_ == *at) return std::span<const std::string>(newest_);
  auto stmt = db_->Prepare("SELECT substr(content, 1, ?) FROM clips ORDER BY created_at DESC, id DESC LIMIT ?");
  if (!stmt) return Fail(stmt.error());
  stmt->Bind(1, kSampledChars).Bind(2, kSample);
  newest_.clear();
  newestAt_.reset();
  for (;;) {
    auto row = stmt->Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    newest_.push_back(fold::Text(stmt->Text(0)));
  }
  newestAt_ = *at;
  return std::span<const std::string>(newest_);
}

Result<std::string> Store::longWordsMatchLocked(std::span<const std::string> words, std::string& layout) {
  std::span<const std::string> sample;
  if (runsCheck_ && std::ranges::any_of(words, [](const std::string& word) { return MaySplit(word); })) {
    auto texts = newestTextsLocked();
    if (!texts) return Fail(texts.error());
    sample = *texts;
  }
  std::vector<std::vector<WordRun>> wordRuns;
  bool split = false;
  for (const auto& word : words) {
    wordRuns.push_back(WordRuns(word, sample));
    split = split || wordRuns.back().size() > 1;
  }
  // A word's runs go in one group of phrases near each other: the index
  // drops clips that hold them far apart while it walks them, and only the
  // rest are placed exactly. They lie within the word's own length.
  std::string match;
  for (size_t w = 0; w < words.size(); ++w) {
    const auto& runs = wordRuns[w];
    std::string group;
    for (const auto& run : runs) {
      if (!group.empty()) group += ' ';
      appendQuoted(group, run.text);
    }
    if (runs.size() > 1) group = fmt::format("NEAR({}, {})", group, countChars(words[w]));
    appendGroup(match, group, " ");
  }
  layout = split ? RunsLayout(wordRuns) : std::string();
  return match;
}

// A short word among the newest clips fills a page from a short scan; one
// that is rare there would make the scan read the whole history, so it
// goes through the index instead. Its terms are read with their postings,
// which costs in proportion to how often the word occurs: hence the sample.
Result<std::optional<std::string>> Store::shortWordGroupLocked(std::string_view word) {
  constexpr int64_t kMostTerms = 256;
  const std::string low(word);
  auto sample = newestTextsLocked();
  if (!sample) return Fail(sample.error());
  if (!RareIn(*sample, low)) return std::optional<std::string>{};

  auto terms = db_->Prepare("SELECT term FROM temp.clips_fts_terms WHERE term >= ? AND term < ? LIMIT ?");
  if (!terms) return Fail(terms.error());
  terms->Bind(1, low).Bind(2, low + "\xF4\x8F\xBF\xBF").Bind(3, kMostTerms + 1);  // U+10FFFF sorts last
  std::string group;
  int64_t count = 0;
  for (;;) {
    auto row = terms->Step();
    if (!row) return Fail(row.error());
    if (!*row) break;
    if (++count > kMostTerms) return std::optional<std::string>{};
    group += group.empty() ? "(" : " OR ";
    appendQuoted(group, terms->Text(0));
  }
  if (!group.empty()) group += ')';
  return std::optional<std::string>(std::move(group));  // empty: no clip holds the word
}

// Only while the full-text index is ready.
Result<SearchTerms> Store::searchTermsLocked(std::string_view filter) {
  SearchTerms split = searchTerms(filter);
  SearchTerms terms;
  auto match = longWordsMatchLocked(split.longWords, terms.runsLayout);
  if (!match) return Fail(match.error());
  terms.match = std::move(*match);
  auto pending = queryInt(*db_, "SELECT EXISTS (SELECT 1 FROM search_backlog WHERE hi > indexed_to)", {});
  if (!pending) return Fail(pending.error());
  if (*pending) {
    terms.pendingWords = filterWords(filter);
  }
  for (size_t i = 0; i < split.shortWords.size(); ++i) {
    auto group = shortWordGroupLocked(split.shortWords[i]);
    if (!group) return Fail(group.error());
    if (!*group) {
      terms.scanWords.push_back(std::move(split.scanWords[i]));
    } else if ((*group)->empty()) {
      terms.matchesNothing = true;
    } else {
      appendGroup(terms.match, **group, " AND ");
    }
  }
  return terms;
}

Result<SearchTerms> Store::reusedSearchTermsLocked(std::string_view filter) {
  auto at = writeMarkLocked();
  if (!at) return Fail(at.error());
  if (lastSplit_ && lastSplit_->filter == filter && lastSplit_->at == *at) return lastSplit_->terms;
  auto terms = searchTermsLocked(filter);
  if (!terms) return terms;
  lastSplit_ = SplitFilter{std::string(filter), *at, *terms};
  return terms;
}

std::string ftsMatchQuery(std::string_view filter) { return searchTerms(filter).match; }

Result<std::string_view> Store::checkFilter(std::string_view filter) {
  filter = utf8::TrimSpace(filter);
  if (countChars(filter) > kMaxFilterChars) {
    return Fail(i18n::Format(i18n::Msg::SearchTooLong, UserLanguage(), kMaxFilterChars));
  }
  return filter;
}

// Binds the match text (if any), the scanned words and the trailing
// integers in order.
Result<Stmt> Store::prepareSearchLocked(const std::string& sql, const SearchTerms& terms,
                                        std::initializer_list<int64_t> tail) {
  // Filters write their values into the text: such a statement is not kept.
  auto stmt = terms.filters.empty() ? db_->Prepare(sql) : db_->PrepareOnce(sql);
  if (!stmt) return stmt;
  int index = 1;
  if (!terms.match.empty()) stmt->Bind(index++, terms.match);
  if (!terms.runsLayout.empty()) stmt->Bind(index++, terms.runsLayout);
  for (const auto& word : terms.scanWords) stmt->Bind(index++, std::string_view(word));
  for (const auto& word : terms.pendingWords) stmt->Bind(index++, std::string_view(word));
  for (int64_t value : tail) stmt->Bind(index++, value);
  return stmt;
}

Result<std::vector<Clip>> Store::ListHistory(int64_t offset, int64_t limit, std::string_view filter) {
  auto checked = checkFilter(filter);
  if (!checked) return Fail(checked.error());
  return withConnection([&](Db&) { return listHistoryLocked(offset, limit, *checked); });
}

Result<std::optional<Store::Query>> Store::queryLocked(std::string_view filter) {
  ParsedQuery parsed = ParseQuery(filter, clock_.NowUnix());
  auto conditions = filterConditionsLocked(parsed.filters);
  if (!conditions) return Fail(conditions.error());
  if (!*conditions) return std::optional<Query>{};
  return std::optional<Query>(Query{std::move(parsed.words), std::move(**conditions), std::move(parsed.pattern)});
}

Result<std::optional<std::string>> Store::filterConditionsLocked(const QueryFilters& filters) {
  if (filters.images) return std::optional<std::string>{};
  // Only numbers of this program's own go into the text; names are bound.
  std::string sql;
  if (filters.pinned) sql += " AND c.pinned = 1";
  if (filters.secret) sql += " AND c.is_sensitive = 1";
  if (filters.after) sql += fmt::format(" AND c.created_at >= {}", *filters.after);
  if (filters.before) sql += fmt::format(" AND c.created_at < {}", *filters.before);
  for (const auto& app : filters.apps) {
    auto stmt = db_->Prepare(fmt::format("SELECT id FROM apps WHERE {}(name, ?)", kHolds));
    if (!stmt) return Fail(stmt.error());
    stmt->Bind(1, std::string_view(app));
    std::string ids;
    for (;;) {
      auto row = stmt->Step();
      if (!row) return Fail(row.error());
      if (!*row) break;
      ids += (ids.empty() ? "" : ",") + std::to_string(stmt->Int(0));
    }
    if (ids.empty()) return std::optional<std::string>{};
    sql += fmt::format(" AND c.app_id IN ({})", ids);
  }
  return std::optional<std::string>(std::move(sql));
}

Result<std::vector<Clip>> Store::listHistoryLocked(int64_t offset, int64_t limit, std::string_view filter) {
  filter = utf8::TrimSpace(filter);
  if (limit <= 0) limit = kDefaultPageSize;
  if (offset < 0) offset = 0;
  if (filter.empty()) {
    auto stmt = prepareSearchLocked(listSql(kAllFrom), {}, {limit, offset});
    if (!stmt) return Fail(stmt.error());
    return scanClips(*stmt);
  }
  auto query = queryLocked(filter);
  if (!query) return Fail(query.error());
  if (!*query) return std::vector<Clip>{};
  if ((*query)->pattern) return patternPageLocked(offset, limit, filter, **query);
  return listQueryLocked(offset, limit, **query);
}

Result<std::vector<Clip>> Store::listQueryLocked(int64_t offset, int64_t limit, const Query& query) {
  auto list = [&](const std::string& sql, const SearchTerms& terms) -> Result<std::vector<Clip>> {
    auto stmt = prepareSearchLocked(sql, terms, {limit, offset});
    if (!stmt) return Fail(stmt.error());
    return scanClips(*stmt);
  };
  if (query.words.empty()) {
    SearchTerms filtersOnly;
    filtersOnly.filters = query.conditions;
    return list(listSql(wordsFrom(filtersOnly)), filtersOnly);
  }
  const std::string_view words = query.words;
  if (ftsReady_) {
    auto found = reusedSearchTermsLocked(words);
    if (!found) return Fail(found.error());
    SearchTerms& terms = *found;
    terms.filters = query.conditions;
    if (terms.matchesNothing) {
      // The index holds no such clip, a pending one may.
      if (terms.pendingWords.empty()) return std::vector<Clip>{};
      const SearchTerms scan = pendingTerms(terms);
      return list(listSql(pendingFrom(scan)), scan);
    }
    if (terms.match.empty()) {
      terms.pendingWords.clear();  // the scan reads the pending rows too
      return list(listSql(wordsFrom(terms)), terms);
    }
    // A statement that fails to run falls back to the substring search;
    // once it runs, its rows (or its read error) are the answer.
    const std::string sql =
        terms.pendingWords.empty() ? listSql(fullTextFrom(terms), "f.rowid DESC") : withPendingListSql(terms);
    if (auto stmt = prepareSearchLocked(sql, terms, {limit, offset})) {
      auto first = stmt->Step();
      if (first) {
        std::vector<Clip> clips;
        if (!*first) return clips;
        clips.push_back(scanClip(*stmt));
        auto rest = scanClips(*stmt);
        if (!rest) return Fail(rest.error());
        clips.insert(clips.end(), std::make_move_iterator(rest->begin()), std::make_move_iterator(rest->end()));
        return clips;
      }
    }
  }
  const SearchTerms substring = substringTerms(words, query.conditions);
  return list(listSql(substringFrom(substring)), substring);
}

Result<int64_t> Store::CountHistory(std::string_view filter, std::optional<int64_t> atMost) {
  auto checked = checkFilter(filter);
  if (!checked) return Fail(checked.error());
  return withConnection([&](Db&) -> Result<int64_t> {
    const auto trimmed = *checked;
    if (trimmed.empty()) {
      auto rows = rowCountLocked();
      if (!rows || !atMost) return rows;
      return std::min(*rows, *atMost);
    }
    auto query = queryLocked(trimmed);
    if (!query) return Fail(query.error());
    if (!*query) return int64_t{0};
    if ((*query)->pattern) {
      auto scan = patternScanLocked(trimmed, **query);
      if (!scan) return Fail(scan.error());
      const auto matches = std::ssize((*scan)->ids);
      return atMost ? std::min(matches, *atMost) : matches;
    }
    return countQueryLocked(**query, atMost);
  });
}

Result<int64_t> Store::countQueryLocked(const Query& query, std::optional<int64_t> atMost) {
  auto count = [&](std::string_view from, const SearchTerms& terms) -> Result<int64_t> {
    auto stmt = atMost ? prepareSearchLocked(countSql(from, true), terms, {*atMost})
                       : prepareSearchLocked(countSql(from, false), terms, {});
    if (!stmt) return Fail(stmt.error());
    auto row = stmt->Step();
    if (!row) return Fail(row.error());
    return stmt->Int(0);
  };
  if (query.words.empty()) {
    SearchTerms filtersOnly;
    filtersOnly.filters = query.conditions;
    return count(wordsFrom(filtersOnly), filtersOnly);
  }
  const std::string_view words = query.words;
  if (ftsReady_) {
    auto found = reusedSearchTermsLocked(words);
    if (!found) return Fail(found.error());
    SearchTerms& terms = *found;
    terms.filters = query.conditions;
    if (terms.matchesNothing) {
      if (terms.pendingWords.empty()) return int64_t{0};
      const SearchTerms scan = pendingTerms(terms);
      return count(pendingFrom(scan), scan);
    }
    if (terms.match.empty()) {
      terms.pendingWords.clear();  // the scan reads the pending rows too
      return count(wordsFrom(terms), terms);
    }
    // Matches alone need no row of clips.
    const std::string indexed =
        terms.scanWords.empty() && terms.filters.empty() ? matchesFrom(terms) : fullTextFrom(terms);
    auto counted = count(terms.pendingWords.empty() ? indexed : withPendingFrom(indexed, terms), terms);
    if (counted) return counted;
  }
  const SearchTerms substring = substringTerms(words, query.conditions);
  return count(substringFrom(substring), substring);
}

Result<int64_t> Store::SearchBacklog() {
  return withConnection([&](Db& db) -> Result<int64_t> {
    auto range = backlog::Read(db);
    if (!range) return Fail(range.error());
    return *range ? backlog::PendingRows(db, **range) : int64_t{0};
  });
}

Result<std::vector<Clip>> Store::ListFrequent(int64_t limit) {
  return withConnection([&](Db& db) -> Result<std::vector<Clip>> {
    auto stmt = db.Prepare(
        fmt::format("SELECT {} FROM clips c WHERE c.pinned = 1 ORDER BY c.created_at DESC, c.id DESC LIMIT ?", kClipColumns));
    if (!stmt) return Fail(stmt.error());
    stmt->Bind(1, limit);
    return scanClips(*stmt);
  });
}

}  // namespace kv::store
