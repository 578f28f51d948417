// Spellings for a search that found nothing: each word that alone finds no
// clip is replaced by the strings one edit away (a letter left out, added,
// changed, or two swapped) whose trigrams are all in the index's vocabulary
// and that, with the rest of the search, find clips. They are offered as
// such; the results of a search are only ever what it found.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/fold.h"
#include "base/utf8.h"
#include "store/query.h"
#include "store/store.h"
#include "store/word_runs.h"

namespace kv::store {
namespace {

constexpr size_t kMostSuggestions = 3;
// Spellings checked against the clips at most, and how far each is counted.
constexpr size_t kMostChecked = 40;
constexpr int64_t kCountUpTo = 1000;
// Longer words are pasted, not typed.
constexpr size_t kMostChars = 32;

std::string encode(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) utf8::AppendCodePoint(out, c);
  return out;
}

// Every string one edit away, over the word's own characters, ASCII
// letters and digits.
std::set<std::u32string> oneEditAway(const std::u32string& word) {
  std::set<char32_t> alphabet(word.begin(), word.end());
  for (char32_t c = 'a'; c <= 'z'; ++c) alphabet.insert(c);
  for (char32_t c = '0'; c <= '9'; ++c) alphabet.insert(c);
  std::set<std::u32string> edits;
  for (size_t i = 0; i <= word.size(); ++i) {
    if (i < word.size()) edits.insert(word.substr(0, i) + word.substr(i + 1));
    if (i + 1 < word.size()) {
      std::u32string swapped = word;
      std::swap(swapped[i], swapped[i + 1]);
      edits.insert(swapped);
    }
    for (char32_t c : alphabet) {
      if (i < word.size()) {
        std::u32string changed = word;
        changed[i] = c;
        edits.insert(changed);
      }
      edits.insert(word.substr(0, i) + c + word.substr(i));
    }
  }
  edits.erase(word);
  std::erase_if(edits, [](const std::u32string& e) { return e.size() < kTrigram; });
  return edits;
}

}  // namespace

Result<std::vector<std::string>> Store::SuggestWords(std::string_view filter) {
  auto checked = checkFilter(filter);
  if (!checked) return Fail(checked.error());
  return withConnection([&](Db&) -> Result<std::vector<std::string>> {
    std::vector<std::string> none;
    if (!ftsReady_) return none;
    auto query = queryLocked(*checked);
    if (!query) return Fail(query.error());
    if (!*query || (*query)->pattern || (*query)->words.empty()) return none;
    const Query& q = **query;
    std::vector<std::string> words;
    for (const WordSpan& span : SplitWords(q.words)) words.push_back(q.words.substr(span.begin, span.end - span.begin));

    std::map<std::string, bool> known;  // trigram -> in the vocabulary
    auto inVocabulary = [&](const std::u32string& text) -> Result<bool> {
      for (size_t i = 0; i + kTrigram <= text.size(); ++i) {
        const std::string trigram = encode(text.substr(i, kTrigram));
        auto [slot, added] = known.try_emplace(trigram, false);
        if (added) {
          auto stmt = db_->Prepare("SELECT 1 FROM temp.clips_fts_terms WHERE term = ?");
          if (!stmt) return Fail(stmt.error());
          auto row = stmt->Bind(1, std::string_view(trigram)).Step();
          if (!row) return Fail(row.error());
          slot->second = *row;
        }
        if (!slot->second) return false;
      }
      return true;
    };
    auto joined = [&](size_t replaced, const std::string& by) {
      std::string text;
      for (size_t w = 0; w < words.size(); ++w) text += (text.empty() ? "" : " ") + (w == replaced ? by : words[w]);
      return text;
    };

    std::vector<std::pair<int64_t, std::string>> found;  // (clips found, search)
    for (size_t w = 0; w < words.size(); ++w) {
      const std::u32string folded = fold::TextMapped(words[w]).chars;
      if (folded.size() < kTrigram || folded.size() > kMostChars) continue;
      auto alone = countQueryLocked(Query{words[w], q.conditions, {}}, 1);
      if (!alone) return Fail(alone.error());
      if (*alone > 0) continue;
      size_t tried = 0;
      for (const auto& edit : oneEditAway(folded)) {
        auto viable = inVocabulary(edit);
        if (!viable) return Fail(viable.error());
        if (!*viable) continue;
        if (++tried > kMostChecked) break;
        std::string search = joined(w, encode(edit));
        auto count = countQueryLocked(Query{search, q.conditions, {}}, kCountUpTo);
        if (!count) return Fail(count.error());
        if (*count > 0) found.emplace_back(*count, std::move(search));
      }
    }
    // The most found first; of equals, the longer (a letter left out finds
    // whatever the word without it is part of).
    std::ranges::stable_sort(found, std::greater<>{}, [](const auto& f) { return std::pair(f.first, f.second.size()); });
    std::vector<std::string> suggestions;
    for (auto& [count, search] : found) {
      if (suggestions.size() == kMostSuggestions) break;
      if (std::ranges::find(suggestions, search) == suggestions.end()) suggestions.push_back(std::move(search));
    }
    return suggestions;
  });
}

}  // namespace kv::store
