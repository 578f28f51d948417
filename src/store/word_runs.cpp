#include "store/word_runs.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "base/utf8.h"
#include "store/db.h"

namespace kv::store {
namespace {

// A word in at least one of this many sampled clips fills its page from
// the first matches, and its count stops at the cap soon: left whole (a
// short one is scanned for instead of read from the index's vocabulary).
constexpr size_t kRareShare = 20;
// A trigram in at least one of this many sampled clips is left out where
// the other trigrams cover its characters: only one between others can be,
// so the word needs five characters. The costly ones sit in most clips,
// many times each; a third leaves the merely frequent ones out too.
constexpr size_t kCommonShare = 3;
// Longer words (pasted ones) stay whole: sampling each trigram would cost
// more than it saves.
constexpr size_t kMostChars = 64;
// From here on (CJK, kana, hangul, emoji) the trigrams of a script are many
// and none is in most clips: such words stay whole, and so do words with
// invalid bytes (U+FFFD), which the index may split into characters
// differently.
constexpr char32_t kFirstIdeographic = 0x2E80;

size_t clipsHolding(std::span<const std::string> sample, std::string_view part) {
  return static_cast<size_t>(
      std::ranges::count_if(sample, [&](const std::string& text) { return text.find(part) != std::string::npos; }));
}

// Without trigram `dropped`, every character it covers is still covered
// by a kept one.
bool coveredWithout(const std::vector<bool>& kept, size_t dropped) {
  for (size_t c = dropped; c < dropped + kTrigram; ++c) {
    bool covered = false;
    for (size_t t = c >= kTrigram - 1 ? c - (kTrigram - 1) : 0; t <= c && t < kept.size(); ++t) {
      covered = covered || (t != dropped && kept[t]);
    }
    if (!covered) return false;
  }
  return true;
}

// The layout's words, each a list of run offsets; the phrases of the
// match in the same order.
using Layout = std::vector<std::vector<int64_t>>;

bool parseLayout(std::string_view text, Layout& words) {
  words.emplace_back();
  for (size_t i = 0; i < text.size();) {
    int64_t offset = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), offset);
    if (ec != std::errc() || offset < 0) return false;
    words.back().push_back(offset);
    i = static_cast<size_t>(end - text.data());
    if (i == text.size()) break;
    if (text[i] == ' ') words.emplace_back();
    else if (text[i] != ',') return false;
    if (++i == text.size()) return false;
  }
  return std::ranges::none_of(words, [](const auto& offsets) { return offsets.empty(); });
}

struct Placement {
  Layout words;
  std::vector<std::vector<int>> positions;  // of one word's runs in the current clip
};

// Whether the runs of one word, the match's phrases from `first` on, sit
// at their offsets from the first run somewhere in the clip.
int placeWord(const Fts5ExtensionApi* api, Fts5Context* match, int first, const std::vector<int64_t>& offsets,
              std::vector<std::vector<int>>& positions, bool& placed) {
  positions.resize(std::max(positions.size(), offsets.size()));
  for (size_t run = 0; run < offsets.size(); ++run) {
    auto& at = positions[run];
    at.clear();
    Fts5PhraseIter it;
    int column = 0, offset = 0;
    const int rc = api->xPhraseFirst(match, first + static_cast<int>(run), &it, &column, &offset);
    if (rc != SQLITE_OK) return rc;
    for (; column >= 0; api->xPhraseNext(match, &it, &column, &offset)) at.push_back(offset);
  }
  placed = std::ranges::any_of(positions[0], [&](int start) {
    for (size_t run = 1; run < offsets.size(); ++run) {
      if (!std::ranges::binary_search(positions[run], start + offsets[run])) return false;
    }
    return true;
  });
  return SQLITE_OK;
}

void runsPlaced(const Fts5ExtensionApi* api, Fts5Context* match, sqlite3_context* result, int argc,
                sqlite3_value** argv) {
  auto* placement = static_cast<Placement*>(api->xGetAuxdata(match, 0));
  if (placement == nullptr) {
    auto parsed = std::make_unique<Placement>();
    const auto* text = argc == 1 ? sqlite3_value_text(argv[0]) : nullptr;
    const std::string_view layout =
        text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(argv[0])))
             : std::string_view();
    if (!parseLayout(layout, parsed->words)) {
      sqlite3_result_error(result, "malformed run layout", -1);
      return;
    }
    size_t phrases = 0;
    for (const auto& offsets : parsed->words) phrases += offsets.size();
    if (phrases > static_cast<size_t>(api->xPhraseCount(match))) {
      sqlite3_result_error(result, "run layout names more phrases than the match has", -1);
      return;
    }
    placement = parsed.release();
    // On failure the destructor has run already.
    if (const int rc = api->xSetAuxdata(match, placement, [](void* p) { delete static_cast<Placement*>(p); });
        rc != SQLITE_OK) {
      sqlite3_result_error_code(result, rc);
      return;
    }
  }
  int first = 0;
  for (const auto& offsets : placement->words) {
    if (offsets.size() > 1) {
      bool placed = false;
      if (const int rc = placeWord(api, match, first, offsets, placement->positions, placed); rc != SQLITE_OK) {
        sqlite3_result_error_code(result, rc);
        return;
      }
      if (!placed) {
        sqlite3_result_int(result, 0);
        return;
      }
    }
    first += static_cast<int>(offsets.size());
  }
  sqlite3_result_int(result, 1);
}

}  // namespace

bool RareIn(std::span<const std::string> sample, std::string_view folded) {
  return clipsHolding(sample, folded) * kRareShare < sample.size();
}

bool MaySplit(std::string_view word) {
  size_t chars = 0;
  for (size_t i = 0, len = 0; i < word.size(); i += len, ++chars) {
    if (utf8::Decode(word, i, len) >= kFirstIdeographic) return false;
  }
  return chars >= kTrigram + 2 && chars <= kMostChars;
}

std::vector<WordRun> WordRuns(std::string_view word, std::span<const std::string> sample) {
  const std::vector<WordRun> whole{{word, 0}};
  if (!MaySplit(word) || sample.empty()) return whole;
  // Character starts; the index counts its positions in characters.
  std::vector<size_t> starts;
  for (size_t i = 0, len = 0; i < word.size(); i += len) {
    (void)utf8::Decode(word, i, len);
    starts.push_back(i);
  }
  starts.push_back(word.size());
  if (!RareIn(sample, word)) return whole;

  const size_t trigrams = starts.size() - kTrigram;
  auto trigram = [&](size_t t) { return word.substr(starts[t], starts[t + kTrigram] - starts[t]); };
  // The first and last trigrams alone cover the word's ends.
  std::vector<std::pair<size_t, size_t>> common;  // (clips holding it, trigram)
  for (size_t t = 1; t + 1 < trigrams; ++t) {
    const size_t holding = clipsHolding(sample, trigram(t));
    if (holding * kCommonShare >= sample.size()) common.emplace_back(holding, t);
  }
  std::ranges::stable_sort(common, std::greater<>{}, [](const auto& c) { return c.first; });
  std::vector<bool> kept(trigrams, true);
  for (const auto& [holding, t] : common) {
    if (coveredWithout(kept, t)) kept[t] = false;
  }

  std::vector<WordRun> runs;
  for (size_t t = 0; t < trigrams; ++t) {
    if (!kept[t]) continue;
    size_t last = t;
    while (last + 1 < trigrams && kept[last + 1]) ++last;
    runs.push_back({word.substr(starts[t], starts[last + kTrigram] - starts[t]), static_cast<int64_t>(t)});
    t = last;
  }
  return runs;
}

std::string RunsLayout(std::span<const std::vector<WordRun>> words) {
  std::string layout;
  for (const auto& runs : words) {
    if (!layout.empty()) layout += ' ';
    for (size_t i = 0; i < runs.size(); ++i) {
      if (i > 0) layout += ',';
      layout += std::to_string(runs[i].offset);
    }
  }
  return layout;
}

Result<> AddRunsCheck(Db& db) { return db.AddFullTextFunction(kRunsCheck, runsPlaced); }

}  // namespace kv::store
