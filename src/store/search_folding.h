#pragma once
// Search compares folded texts (base/fold.h): the full-text index holds the
// trigrams of each folded text, and the scans that stand in for the index
// look for a folded word in the folded text. Both must be added to every
// connection that writes clips, since the index's triggers tokenize.

#include <string_view>

#include "base/error.h"

namespace kv::store {

class Db;

// The index's tokenizer: every three consecutive folded characters.
inline constexpr std::string_view kFoldedTrigrams = "kv_folded_trigram";
// `kv_holds(text, word)`: whether the folded text holds the folded word.
inline constexpr std::string_view kHolds = "kv_holds";

Result<> AddSearchFolding(Db& db);

}  // namespace kv::store
