#pragma once
// What the user types into the search box: words, filters and a pattern.
//
//   app:NAME        clips copied from an application whose name holds NAME
//   is:pinned       pinned clips; is:secret  clips holding a secret
//   type:text       text clips (all of them); type:image  image clips
//   after:DATE      clips from DATE on; before:DATE  clips before DATE
//                   DATE: YYYY-MM-DD, today, yesterday or Nd (N days back),
//                   midnights of the local time zone
//   /pattern/       a regular expression the text must hold
//
// Anything else, and a filter with an unknown name or value, is a word.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::store {

struct QueryFilters {
  std::vector<std::string> apps;  // folded; every one must match
  bool pinned = false;
  bool secret = false;
  bool images = false;            // no clip is an image yet
  std::optional<int64_t> after;   // created_at >= after
  std::optional<int64_t> before;  // created_at < before
};

struct ParsedQuery {
  std::string words;  // the rest of the text, words apart by one space
  QueryFilters filters;
  std::optional<std::string> pattern;  // between the slashes
};

// nowUnix places today, yesterday and Nd.
// Where each blank-separated word of a text begins and ends (byte offsets).
struct WordSpan {
  size_t begin;
  size_t end;
};
std::vector<WordSpan> SplitWords(std::string_view text);

ParsedQuery ParseQuery(std::string_view text, int64_t nowUnix);

// Unix time of the local midnight that starts the day `daysBack` days
// before the day of nowUnix.
int64_t LocalMidnight(int64_t nowUnix, int daysBack);

}  // namespace kv::store
