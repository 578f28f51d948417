// Listing and searching the history: newest first, filtered through the
// full-text index when it is ready, else by substring.
#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.h"
#include "i18n/texts.h"
#include "store/clip_rows.h"
#include "store/search_backlog.h"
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

std::string likePattern(std::string_view filter) { return "%" + escapeLike(filter) + "%"; }

size_t countChars(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0, len = 0; i < text.size(); i += len, ++count) (void)utf8::Decode(text, i, len);
  return count;
}

// The filter's distinct words: runs of characters between runs of Unicode
// white space. A repeated word narrows nothing and would cost another lookup.
std::vector<std::string_view> filterWords(std::string_view filter) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < filter.size()) {
    size_t len = 0;
    if (utf8::IsSpace(utf8::Decode(filter, i, len))) {
      i += len;
      continue;
    }
    const size_t begin = i;
    while (i < filter.size() && !utf8::IsSpace(utf8::Decode(filter, i, len))) i += len;
    const std::string_view word = filter.substr(begin, i - begin);
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  return words;
}

std::string likeClauses(size_t count) {
  std::string sql;
  for (size_t i = 0; i < count; ++i) sql += " AND c.content LIKE ? ESCAPE '\\'";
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
  return fmt::format("FROM clips_fts f CROSS JOIN clips c WHERE clips_fts MATCH ?{} AND {} = +f.rowid{}",
                     runsClause(terms), kRecencyKey, likeClauses(terms.likePatterns.size()));
}
// Short words alone: a scan newest first that stops at the page's end.
std::string wordsFrom(size_t words) { return "FROM clips c WHERE 1" + likeClauses(words); }
std::string matchesFrom(const SearchTerms& terms) {
  return "FROM clips_fts WHERE clips_fts MATCH ?" + runsClause(terms);
}
// Rows waiting for the index, each word a substring: what the index will
// answer for them once it holds them.
std::string pendingFrom(size_t words) {
  return "FROM clips c WHERE c.id > (SELECT indexed_to FROM search_backlog) AND "
         "c.id <= (SELECT hi FROM search_backlog)" +
         likeClauses(words);
}
// The index's matches and the pending rows, one recency order: each side
// is walked newest first and merged up to the page's end.
std::string withPendingListSql(std::string_view indexedFrom, size_t words) {
  return fmt::format("SELECT {0}, f.rowid {1} UNION ALL SELECT {0}, {2} {3} ORDER BY 10 DESC LIMIT ? OFFSET ?",
                     kClipColumns, indexedFrom, kRecencyKey, pendingFrom(words));
}
std::string withPendingFrom(std::string_view indexedFrom, size_t words) {
  return fmt::format("FROM (SELECT 1 {} UNION ALL SELECT 1 {})", indexedFrom, pendingFrom(words));
}
constexpr std::string_view kSubstringFrom = "FROM clips c WHERE c.content LIKE ? ESCAPE '\\'";
constexpr std::string_view kAllFrom = "FROM clips c";

std::string listSql(std::string_view from, std::string_view order = "c.created_at DESC, c.id DESC") {
  return fmt::format("SELECT {} {} ORDER BY {} LIMIT ? OFFSET ?", kClipColumns, from, order);
}

std::string countSql(std::string_view from, bool capped) {
  return capped ? fmt::format("SELECT count(*) FROM (SELECT 1 {} LIMIT ?)", from)
                : fmt::format("SELECT count(*) {}", from);
}

// The whole filter as one substring.
SearchTerms substringTerms(std::string_view filter) {
  SearchTerms terms;
  terms.likePatterns.push_back(likePattern(filter));
  return terms;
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

// Characters the index's lower-casing leaves as they are, or folds as ASCII
// does: the index's terms for the word are then the word's own bytes.
bool foldsLikeASCII(std::string_view word) {
  for (size_t i = 0, len = 0; i < word.size(); i += len) {
    const char32_t cp = utf8::Decode(word, i, len);
    const bool ascii = cp >= 0x20 && cp < 0x7F;
    const bool caseless = (cp >= 0x2E80 && cp < 0xA4D0) || (cp >= 0xAC00 && cp < 0xD7B0) ||  // CJK, kana, Yi; hangul
                          (cp >= 0xF900 && cp < 0xFB00) || cp >= 0x1F000;  // CJK compatibility; emoji, CJK
    if (!ascii && (!caseless || cp == 0xFFFD)) return false;
  }
  return true;
}

}  // namespace

SearchTerms searchTerms(std::string_view filter) {
  SearchTerms terms;
  for (auto word : filterWords(filter)) {
    if (countChars(word) < kTrigram) {
      terms.likePatterns.push_back(likePattern(word));
      terms.shortWords.push_back(word);
      continue;
    }
    // A quoted phrase of trigrams: the word as a substring, any case.
    std::string phrase;
    appendQuoted(phrase, word);
    appendGroup(terms.match, phrase, " ");
    terms.longWords.push_back(word);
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
    newest_.push_back(utf8::ToLowerASCII(stmt->Text(0)));
  }
  newestAt_ = *at;
  return std::span<const std::string>(newest_);
}

Result<std::string> Store::longWordsMatchLocked(std::span<const std::string_view> words, std::string& layout) {
  std::span<const std::string> sample;
  if (runsCheck_ && std::ranges::any_of(words, MaySplit)) {
    auto texts = newestTextsLocked();
    if (!texts) return Fail(texts.error());
    sample = *texts;
  }
  std::vector<std::vector<WordRun>> wordRuns;
  bool split = false;
  for (auto word : words) {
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
  if (!foldsLikeASCII(word)) return std::optional<std::string>{};
  const std::string low = utf8::ToLowerASCII(word);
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
    for (auto word : filterWords(filter)) terms.pendingPatterns.push_back(likePattern(word));
  }
  for (size_t i = 0; i < split.shortWords.size(); ++i) {
    auto group = shortWordGroupLocked(split.shortWords[i]);
    if (!group) return Fail(group.error());
    if (!*group) {
      terms.likePatterns.push_back(std::move(split.likePatterns[i]));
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

std::string escapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

Result<std::string_view> Store::checkFilter(std::string_view filter) {
  filter = utf8::TrimSpace(filter);
  if (countChars(filter) > kMaxFilterChars) {
    return Fail(i18n::Format(i18n::Msg::SearchTooLong, UserLanguage(), kMaxFilterChars));
  }
  return filter;
}

// Binds the match text (if any), the LIKE patterns and the trailing
// integers in order.
Result<Stmt> Store::prepareSearchLocked(const std::string& sql, const SearchTerms& terms,
                                        std::initializer_list<int64_t> tail) {
  auto stmt = db_->Prepare(sql);
  if (!stmt) return stmt;
  int index = 1;
  if (!terms.match.empty()) stmt->Bind(index++, terms.match);
  if (!terms.runsLayout.empty()) stmt->Bind(index++, terms.runsLayout);
  for (const auto& pattern : terms.likePatterns) stmt->Bind(index++, std::string_view(pattern));
  for (const auto& pattern : terms.pendingPatterns) stmt->Bind(index++, std::string_view(pattern));
  for (int64_t value : tail) stmt->Bind(index++, value);
  return stmt;
}

Result<std::vector<Clip>> Store::ListHistory(int64_t offset, int64_t limit, std::string_view filter) {
  auto checked = checkFilter(filter);
  if (!checked) return Fail(checked.error());
  return withConnection([&](Db&) { return listHistoryLocked(offset, limit, *checked); });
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
  if (ftsReady_) {
    auto found = reusedSearchTermsLocked(filter);
    if (!found) return Fail(found.error());
    SearchTerms& terms = *found;
    const size_t pending = terms.pendingPatterns.size();
    if (terms.matchesNothing) {
      if (pending == 0) return std::vector<Clip>{};
      // The index holds no such clip, a pending one may.
      SearchTerms scan;
      scan.pendingPatterns = std::move(terms.pendingPatterns);
      auto stmt = prepareSearchLocked(listSql(pendingFrom(pending)), scan, {limit, offset});
      if (!stmt) return Fail(stmt.error());
      return scanClips(*stmt);
    }
    if (terms.match.empty()) {
      terms.pendingPatterns.clear();  // the scan reads the pending rows too
      auto stmt = prepareSearchLocked(listSql(wordsFrom(terms.likePatterns.size())), terms, {limit, offset});
      if (!stmt) return Fail(stmt.error());
      return scanClips(*stmt);
    }
    // A statement that fails to run falls back to the substring search;
    // once it runs, its rows (or its read error) are the answer.
    const std::string indexed = fullTextFrom(terms);
    if (auto stmt = prepareSearchLocked(
            pending ? withPendingListSql(indexed, pending) : listSql(indexed, "f.rowid DESC"), terms, {limit, offset})) {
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
  auto stmt = prepareSearchLocked(listSql(kSubstringFrom), substringTerms(filter), {limit, offset});
  if (!stmt) return Fail(stmt.error());
  return scanClips(*stmt);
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
    auto count = [&](std::string_view from, const SearchTerms& terms) -> Result<int64_t> {
      auto stmt = atMost ? prepareSearchLocked(countSql(from, true), terms, {*atMost})
                         : prepareSearchLocked(countSql(from, false), terms, {});
      if (!stmt) return Fail(stmt.error());
      auto row = stmt->Step();
      if (!row) return Fail(row.error());
      return stmt->Int(0);
    };
    if (ftsReady_) {
      auto found = reusedSearchTermsLocked(trimmed);
      if (!found) return Fail(found.error());
      SearchTerms& terms = *found;
      const size_t pending = terms.pendingPatterns.size();
      if (terms.matchesNothing) {
        if (pending == 0) return int64_t{0};
        SearchTerms scan;
        scan.pendingPatterns = std::move(terms.pendingPatterns);
        return count(pendingFrom(pending), scan);
      }
      if (terms.match.empty()) {
        terms.pendingPatterns.clear();  // the scan reads the pending rows too
        return count(wordsFrom(terms.likePatterns.size()), terms);
      }
      // Matches alone need no row of clips.
      const std::string indexed =
          terms.likePatterns.empty() ? matchesFrom(terms) : fullTextFrom(terms);
      auto counted = count(pending ? withPendingFrom(indexed, pending) : indexed, terms);
      if (counted) return counted;
    }
    return count(kSubstringFrom, substringTerms(trimmed));
  });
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
