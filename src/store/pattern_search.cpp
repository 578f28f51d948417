// A /pattern/ in the search box: RE2 (linear in the text) over the clips
// that the words and filters beside it find, newest first. The candidates
// and the time are bounded, so a pattern over a long history answers from
// its newest part and says how far it looked.
#include <re2/re2.h>

#include <fmt/format.h>

#include <algorithm>

#include "i18n/texts.h"
#include "store/clip_rows.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::store {
namespace {

// Candidates are read a page at a time: whole texts, some of them large.
constexpr int64_t kChunk = 200;

}  // namespace

Result<const Store::PatternScan*> Store::patternScanLocked(std::string_view filter, const Query& query) {
  auto at = writeMarkLocked();
  if (!at) return Fail(at.error());
  if (lastPattern_ && lastPattern_->filter == filter && lastPattern_->at == *at) return &lastPattern_->scan;

  RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(false);  // as the words are
  const RE2 pattern(*query.pattern, options);
  if (!pattern.ok()) {
    // The connection is held: the language is read on it.
    const auto language = readSettingLocked(keys::kLanguage).value.value_or(std::string(i18n::kLangChinese));
    return Fail(i18n::Format(i18n::Msg::SearchPatternInvalid, language, pattern.error()));
  }

  PatternScan scan;
  const auto deadline = clock_.Monotonic() + kPatternTime;
  for (int64_t offset = 0; !scan.stopped;) {
    const int64_t want = std::min(kChunk, kPatternCandidates - scan.checked);
    if (want == 0) {
      // Stopped by the bound only when another candidate follows.
      auto next = listQueryLocked(offset, 1, query);
      if (!next) return Fail(next.error());
      scan.stopped = !next->empty();
      break;
    }
    auto chunk = listQueryLocked(offset, want, query);
    if (!chunk) return Fail(chunk.error());
    for (const Clip& clip : *chunk) {
      ++scan.checked;
      if (RE2::PartialMatch(clip.Content, pattern)) scan.ids.push_back(clip.ID);
      if (clock_.Monotonic() >= deadline) {
        scan.stopped = &clip != &chunk->back() || std::ssize(*chunk) == want;
        break;
      }
    }
    if (std::ssize(*chunk) < want) break;
    offset += want;
  }
  lastPattern_ = ScannedPattern{std::string(filter), *at, std::move(scan)};
  return &lastPattern_->scan;
}

Result<std::vector<Clip>> Store::patternPageLocked(int64_t offset, int64_t limit, std::string_view filter,
                                                   const Query& query) {
  auto scan = patternScanLocked(filter, query);
  if (!scan) return Fail(scan.error());
  const auto& ids = (*scan)->ids;
  if (offset >= std::ssize(ids)) return std::vector<Clip>{};
  const auto end = ids.begin() + std::min<int64_t>(std::ssize(ids), offset + limit);
  std::string list;
  for (auto it = ids.begin() + offset; it != end; ++it) list += (list.empty() ? "" : ",") + std::to_string(*it);
  // The ids are this store's own numbers.
  auto stmt = db_->PrepareOnce(fmt::format("SELECT {} FROM clips c WHERE c.id IN ({}) ORDER BY c.created_at DESC, c.id DESC",
                                           kClipColumns, list));
  if (!stmt) return Fail(stmt.error());
  return scanClips(*stmt);
}

Result<std::optional<Store::PatternReach>> Store::SearchPatternReach(std::string_view filter) {
  auto checked = checkFilter(filter);
  if (!checked) return Fail(checked.error());
  return withConnection([&](Db&) -> Result<std::optional<PatternReach>> {
    auto query = queryLocked(*checked);
    if (!query) return Fail(query.error());
    if (!*query || !(*query)->pattern) return std::optional<PatternReach>{};
    auto scan = patternScanLocked(*checked, **query);
    if (!scan) return Fail(scan.error());
    return std::optional<PatternReach>(PatternReach{(*scan)->checked, (*scan)->stopped});
  });
}

}  // namespace kv::store
