// Listing and searching the history: newest first, filtered through the
// full-text index when it is ready, else by substring.
#include <fmt/format.h>

#include "base/utf8.h"
#include "store/clip_rows.h"
#include "store/store.h"

namespace kv::store {
namespace {

constexpr int64_t kDefaultPageSize = 50;

std::string likePattern(std::string_view filter) { return "%" + escapeLike(filter) + "%"; }

const std::string kListAll = fmt::format(
    "SELECT {} FROM clips c ORDER BY c.created_at DESC, c.id DESC LIMIT ? OFFSET ?", kClipColumns);
const std::string kListFullText = fmt::format(
    "SELECT {} FROM clips_fts f JOIN clips c ON c.id = f.rowid WHERE clips_fts MATCH ? "
    "ORDER BY c.created_at DESC, c.id DESC LIMIT ? OFFSET ?",
    kClipColumns);
const std::string kListSubstring = fmt::format(
    "SELECT {} FROM clips c WHERE c.content LIKE ? ESCAPE '\\' ORDER BY c.created_at DESC, c.id DESC LIMIT ? OFFSET ?",
    kClipColumns);

}  // namespace

std::string ftsMatchQuery(std::string_view filter) {
  std::string query;
  size_t i = 0;
  while (i < filter.size()) {
    // Words are separated by runs of Unicode white space.
    size_t len = 0;
    if (utf8::IsSpace(utf8::Decode(filter, i, len))) {
      i += len;
      continue;
    }
    std::string word;
    while (i < filter.size()) {
      const char32_t cp = utf8::Decode(filter, i, len);
      if (utf8::IsSpace(cp)) break;
      if (cp != '"') word.append(filter.substr(i, len));
      i += len;
    }
    const size_t first = word.find_first_not_of('*');
    if (first == std::string::npos) continue;
    word = word.substr(first, word.find_last_not_of('*') - first + 1);
    if (!query.empty()) query += ' ';
    query += '"' + word + "\"*";
  }
  return query;
}

std::string escapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

Result<std::vector<Clip>> Store::ListHistory(int64_t offset, int64_t limit, std::string_view filter) {
  return withConnection([&](Db&) { return listHistoryLocked(offset, limit, filter); });
}

Result<std::vector<Clip>> Store::listHistoryLocked(int64_t offset, int64_t limit, std::string_view filter) {
  filter = utf8::TrimSpace(filter);
  if (limit <= 0) limit = kDefaultPageSize;
  if (offset < 0) offset = 0;

  auto page = [&](const std::string& sql, std::optional<std::string_view> match) -> Result<Stmt> {
    auto stmt = db_->Prepare(sql);
    if (!stmt) return stmt;
    int index = 1;
    if (match) stmt->Bind(index++, *match);
    stmt->Bind(index, limit);
    stmt->Bind(index + 1, offset);
    return stmt;
  };

  if (filter.empty()) {
    auto stmt = page(kListAll, std::nullopt);
    if (!stmt) return Fail(stmt.error());
    return scanClips(*stmt);
  }
  if (ftsReady_) {
    if (const auto query = ftsMatchQuery(filter); !query.empty()) {
      // A statement that fails to run falls back to the substring search;
      // once it runs, its rows (or its read error) are the answer.
      if (auto stmt = page(kListFullText, query)) {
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
  }
  const auto pattern = likePattern(filter);
  auto stmt = page(kListSubstring, pattern);
  if (!stmt) return Fail(stmt.error());
  return scanClips(*stmt);
}

Result<int64_t> Store::CountHistory(std::string_view filter) {
  return withConnection([&](Db& db) -> Result<int64_t> {
    const auto trimmed = utf8::TrimSpace(filter);
    if (trimmed.empty()) return rowCountLocked();
    if (ftsReady_) {
      if (const auto query = ftsMatchQuery(trimmed); !query.empty()) {
        auto count = queryInt(db, "SELECT count(*) FROM clips_fts f JOIN clips c ON c.id = f.rowid "
                                  "WHERE clips_fts MATCH ?", {std::string_view(query)});
        if (count) return count;
      }
    }
    const auto pattern = likePattern(trimmed);
    return queryInt(db, "SELECT count(*) FROM clips c WHERE c.content LIKE ? ESCAPE '\\'", {std::string_view(pattern)});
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
