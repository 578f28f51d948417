#pragma once
// Matching a long word without the index's most common trigrams.
//
// A word of the filter is a phrase of its trigrams. The phrase reads the
// postings of every trigram, and one that most clips hold several times
// costs more than the rest of the search together. Left out, the trigrams
// kept form runs of consecutive ones, each a substring of the word; as
// long as they still cover every character, the word is found exactly
// where each run sits at its own offset from the first. The index matches
// the runs, and the check below places them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kv::store {

class Db;

// The trigram index answers words of at least this many characters.
inline constexpr size_t kTrigram = 3;

struct WordRun {
  std::string_view text;  // a substring of the word
  int64_t offset = 0;     // in characters from the word's start
};

// Whether fewer than one in twenty of the sampled texts hold `folded`; both
// folded (base/fold.h).
bool RareIn(std::span<const std::string> sample, std::string_view folded);

// Whether WordRuns could split the word: the sample is read only then.
bool MaySplit(std::string_view word);

// The runs that find the folded `word` among clips like `sample` (folded
// texts of the newest clips): the whole word as one run unless it is rare
// there and holds trigrams that are common there.
std::vector<WordRun> WordRuns(std::string_view word, std::span<const std::string> sample);

// Registers the check `kRunsCheck(clips_fts, layout)` on the connection. The
// layout lists each word's run offsets, the words apart by a space and the
// offsets by commas ("0,3 0"), in the order of the match's phrases; it is
// true where every word's runs sit at their offsets.
inline constexpr const char* kRunsCheck = "kv_runs_placed";
Result<> AddRunsCheck(Db& db);
std::string RunsLayout(std::span<const std::vector<WordRun>> words);

}  // namespace kv::store
