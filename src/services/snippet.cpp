#include "services/snippet.h"

#include <vector>

#include "base/utf8.h"
#include "services/case_fold.h"

namespace kv::services {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

std::vector<char32_t> lowerCodePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0, len = 0; i < s.size(); i += len) out.push_back(SimpleLower(utf8::Decode(s, i, len)));
  return out;
}

// Byte offset of code point `n` in s (s.size() when it has fewer).
size_t byteOffset(std::string_view s, size_t n) { return utf8::PrefixCodePoints(s, n).size(); }

}  // namespace

std::optional<size_t> runeIndexFold(std::string_view text, std::string_view lowerNeedle) {
  std::vector<char32_t> needle;
  for (size_t i = 0, len = 0; i < lowerNeedle.size(); i += len) needle.push_back(utf8::Decode(lowerNeedle, i, len));
  if (needle.empty()) return 0;

  const std::vector<char32_t> hay = lowerCodePoints(text);
  if (hay.size() < needle.size()) return std::nullopt;
  // A plain left-to-right search: the needle is short and this runs on one page of rows.
  for (size_t p = 0; p + needle.size() <= hay.size(); ++p) {
    size_t k = 0;
    while (k < needle.size() && hay[p + k] == needle[k]) ++k;
    if (k == needle.size()) return p;
  }
  return std::nullopt;
}

std::string listSnippet(std::string_view text, std::string_view query, size_t max) {
  const size_t length = utf8::CodePointCount(text);
  if (length <= max) return std::string(text);

  size_t start = 0;
  const std::string_view trimmed = utf8::TrimSpace(query);
  if (!trimmed.empty()) {
    std::string lowered;
    for (const char32_t cp : lowerCodePoints(trimmed)) utf8::AppendCodePoint(lowered, cp);
    const size_t queryLength = utf8::CodePointCount(trimmed);
    if (const auto p = runeIndexFold(text, lowered); p && *p + queryLength > max) {
      // Centre the match, but never run past the end or before the start.
      start = *p > max / 2 ? *p - max / 2 : 0;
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
