/*
 * Cuts a long entry down to a window of code points for the list rows. runeIndexFold locates the
 * folded query in code points, and listSnippet slides the window to keep that match visible,
 * marking cut text with ellipses.
 */
#include "services/snippet.h"

#include "base/fold.h"
#include "base/utf8.h"

namespace kv::services {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Byte offset of code point `n` in s (s.size() when it has fewer).
size_t byteOffset(std::string_view s, size_t n) { return utf8::PrefixCodePoints(s, n).size(); }

}  // namespace

std::optional<size_t> runeIndexFold(std::string_view text, std::string_view needle) {
  const std::u32string folded = fold::TextMapped(needle).chars;
  if (folded.empty()) return 0;
  const fold::Mapped hay = fold::TextMapped(text);
  const size_t p = hay.chars.find(folded);
  if (p == std::u32string::npos) return std::nullopt;
  // hay.from maps each folded character back to its byte offset in text, so the count is in the
  // original text's code points, not the folded ones.
  return utf8::CodePointCount(text.substr(0, hay.from[p]));
}

std::string listSnippet(std::string_view text, std::string_view query, size_t max) {
  const size_t length = utf8::CodePointCount(text);
  if (length <= max) return std::string(text);

  size_t start = 0;
  const std::string_view trimmed = utf8::TrimSpace(query);
  if (!trimmed.empty()) {
    const size_t queryLength = utf8::CodePointCount(trimmed);
    if (const auto p = runeIndexFold(text, trimmed); p && *p + queryLength > max) {
      // Centre the match, but never run past the end or before the start.
      start = *p > max / 2 ? *p - max / 2 : 0;
      // With length 5000, max 2000 and a match at 4500, start becomes 3500, then 3000, so the
      // window ends exactly at the text's end.
      if (start + max > length) start = length - max;
    }
  }

  const size_t from = byteOffset(text, start);
  const std::string_view window = utf8::PrefixCodePoints(text.substr(from), max);
  std::string out;
  out.reserve(window.size() + 2 * kEllipsis.size());
  if (start > 0) out += kEllipsis;
  out += window;
  out += kEllipsis;
  return out;
}

}  // namespace kv::services
