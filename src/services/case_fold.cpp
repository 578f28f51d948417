#include "services/case_fold.h"

#include <algorithm>

#include "base/utf8.h"

namespace kv::services {
namespace {

char32_t mapWith(std::span<const detail::CaseRange> ranges, char32_t cp) {
  // The last range starting at or before cp.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t c, const detail::CaseRange& r) { return c < r.lo; });
  if (it == ranges.begin()) return cp;
  --it;
  if (cp > it->hi || (cp - it->lo) % it->stride != 0) return cp;
  return static_cast<char32_t>(static_cast<int64_t>(cp) + it->delta);
}

}  // namespace

char32_t SimpleLower(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
  return mapWith(detail::LowerRanges(), cp);
}

char32_t SimpleFold(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
  return mapWith(detail::FoldRanges(), cp);
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    size_t la = 0;
    size_t lb = 0;
    const char32_t ca = utf8::Decode(a, i, la);
    const char32_t cb = utf8::Decode(b, j, lb);
    // An invalid byte decodes as U+FFFD: compare the bytes themselves then.
    const bool rawA = ca == 0xFFFD && la == 1;
    const bool rawB = cb == 0xFFFD && lb == 1;
    if (rawA || rawB) {
      if (a.substr(i, la) != b.substr(j, lb)) return false;
    } else if (ca != cb && SimpleFold(ca) != SimpleFold(cb)) {
      return false;
    }
    i += la;
    j += lb;
  }
  return i == a.size() && j == b.size();
}

}  // namespace kv::services
