/*
 * Turns what the user types into a search box into free words, filters and an optional
 * slash-delimited pattern. ParseQuery splits the text into byte spans with SplitWords and carves
 * out the pattern first. It then offers every other word to applyFilter, which fills QueryFilters;
 * each word it refuses is kept in `words`, joined by single spaces. Dates for after and before
 * become Unix seconds of a local midnight, through LocalMidnight for relative forms and midnightOf
 * for calendar dates.
 */
#include "store/query.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "base/fold.h"
#include "base/utf8.h"

namespace kv::store {
namespace {

// The longest reach of Nd: further back than any history.
constexpr int kMostDaysBack = 100'000;

// Breaks a Unix time into local calendar fields, using the reentrant call each platform offers.
std::tm localTime(int64_t unix) {
  const auto t = static_cast<std::time_t>(unix);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

int64_t midnightOf(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;  // the zone's own offset on that day
  // mktime fills the remaining fields and returns the zone's Unix time for 00:00 of that day;
  // out-of-range days roll over into neighbouring months.
  return static_cast<int64_t>(std::mktime(&tm));
}

std::optional<int> parseNumber(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits (a leading minus is allowed), so "7x" or " 7" is refused; a
  // value that overflows int is refused too.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// YYYY-MM-DD, today, yesterday or Nd.
std::optional<int64_t> parseDate(std::string_view value, int64_t nowUnix) {
  if (value == "today") return LocalMidnight(nowUnix, 0);
  if (value == "yesterday") return LocalMidnight(nowUnix, 1);
  // Size of at least two guarantees a digit before the 'd'; "3d" gives the midnight three days
  // back. Negative counts are refused, and the cap keeps `tm_mday - daysBack` well inside int.
  if (value.size() >= 2 && value.back() == 'd') {
    const auto days = parseNumber(value.substr(0, value.size() - 1));
    if (!days || *days < 0 || *days > kMostDaysBack) return std::nullopt;
    return LocalMidnight(nowUnix, *days);
  }
  // Hyphens must sit at offsets 4 and 7. The day is only checked against 31, so the 31st of a
  // 30-day month rolls over to the next month's first.
  if (value.size() != 10 || value[4] != '-' || value[7] != '-') return std::nullopt;
  const auto year = parseNumber(value.substr(0, 4));
  const auto month = parseNumber(value.substr(5, 2));
  const auto day = parseNumber(value.substr(8, 2));
  if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  return midnightOf(*year, *month, *day);
}

// Applies one name:value filter; false when it is not one.
bool applyFilter(std::string_view word, int64_t nowUnix, QueryFilters& filters) {
  const size_t colon = word.find(':');
  // A word with no colon, or with nothing before or after the first colon, such as ":x" or "app:",
  // stays a plain word. In "app:a:b" the value is "a:b".
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == word.size()) return false;
  const std::string name = utf8::ToLowerASCII(word.substr(0, colon));
  const std::string_view value = word.substr(colon + 1);
  const std::string lowValue = utf8::ToLowerASCII(value);
  if (name == "app") {
    // The value is folded as typed, not just lowered; repeated app: filters add up, each narrowing
    // further.
    filters.apps.push_back(fold::Text(value));
    return true;
  }
  if (name == "is" && (lowValue == "pinned" || lowValue == "secret")) {
    (lowValue == "pinned" ? filters.pinned : filters.secret) = true;
    return true;
  }
  if (name == "type" && (lowValue == "text" || lowValue == "image")) {
    // type:text is accepted but changes nothing. Once type:image is seen, images stays set even if
    // type:text follows.
    filters.images = filters.images || lowValue == "image";
    return true;
  }
  if (name == "after" || name == "before") {
    const auto at = parseDate(lowValue, nowUnix);
    // An unreadable date makes the word a plain word rather than a filter.
    if (!at) return false;
    auto& bound = name == "after" ? filters.after : filters.before;
    // Two bounds of one side: the narrower holds.
    bound = !bound ? *at : name == "after" ? std::max(*bound, *at) : std::min(*bound, *at);
    return true;
  }
  // Unknown names and unknown is:/type: values fall through here and stay words.
  return false;
}


}  // namespace

// With daysBack 0 this is the midnight that starts the current local day.
int64_t LocalMidnight(int64_t nowUnix, int daysBack) {
  const std::tm now = localTime(nowUnix);
  // mktime normalises a day of the month below 1 into the months before.
  return midnightOf(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday - daysBack);
}

// Spans are [begin, end) byte offsets. Each step decodes one code point and advances by the length
// Decode reports, so a multi-byte space separates words as well as an ASCII one.
std::vector<WordSpan> SplitWords(std::string_view text) {
  std::vector<WordSpan> words;
  size_t i = 0, len = 0;
  while (i < text.size()) {
    if (utf8::IsSpace(utf8::Decode(text, i, len))) {
      i += len;
      continue;
    }
    const size_t begin = i;
    while (i < text.size() && !utf8::IsSpace(utf8::Decode(text, i, len))) i += len;
    words.push_back({begin, i});
  }
  return words;
}

ParsedQuery ParseQuery(std::string_view text, int64_t nowUnix) {
  ParsedQuery query;
  const std::vector<WordSpan> words = SplitWords(text);
  // The pattern runs from the first word that starts with a slash to the
  // last that ends with one, blanks inside included.
  size_t first = words.size(), last = words.size();
  for (size_t w = 0; w < words.size(); ++w) {
    // Only the first word opening with a slash can start the pattern.
    if (first == words.size() && text[words[w].begin] == '/') first = w;
  }
  for (size_t w = words.size(); w-- > first;) {
    const WordSpan& word = words[w];
    // The closing word is searched from the end back to the opening one. A lone "/" cannot both
    // open and close, so the opening word may close only if it has two or more bytes: "/a/" works,
    // "/" does not.
    if (text[word.end - 1] == '/' && (w != first || word.end - word.begin >= 2)) {
      last = w;
      break;
    }
  }
  // Without a closing slash there is no pattern, and the slash words go on as ordinary words or
  // filters.
  const bool hasPattern = first < words.size() && last < words.size();
  if (hasPattern) {
    // One slash is dropped at each end: "/foo bar/" spans from "/foo" to "bar/" and yields "foo
    // bar"; "//" yields an empty pattern.
    query.pattern = std::string(text.substr(words[first].begin + 1, words[last].end - words[first].begin - 2));
  }
  for (size_t w = 0; w < words.size(); ++w) {
    if (hasPattern && w >= first && w <= last) continue;
    const std::string_view word = text.substr(words[w].begin, words[w].end - words[w].begin);
    if (applyFilter(word, nowUnix, query.filters)) continue;
    if (!query.words.empty()) query.words += ' ';
    query.words += word;
  }
  return query;
}

}  // namespace kv::store
