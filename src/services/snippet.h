#pragma once
// The list snippet: what the panel's rows carry of a long entry. Entries can
// be megabytes; the page only ever needs a window of them, placed around the
// search match so the row still shows why it matched.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv::services {

// Characters (code points) a row carries at most.
inline constexpr size_t kListSnippetChars = 2000;

// The first position, in code points, of the character of `text` where
// `needle` occurs once both are folded as search folds them (base/fold.h),
// so the window shows what the search found. Nothing when it does not
// occur; an empty needle occurs at 0.
std::optional<size_t> runeIndexFold(std::string_view text, std::string_view needle);

// The text when it has at most `max` code points. Otherwise `max` code points
// from a start chosen so that the query's first match (folded, query
// trimmed) lies inside, with "…" before when the window does not start
// the text and "…" after always.
std::string listSnippet(std::string_view text, std::string_view query, size_t max = kListSnippetChars);

}  // namespace kv::services
