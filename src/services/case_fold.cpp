/*
 * Compares two UTF-8 texts one code point at a time under simple case folding, and each side
 * advances by its own decoded length.
 */
#include "services/case_fold.h"

#include "base/fold.h"
#include "base/utf8.h"

namespace kv::services {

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
    } else if (ca != cb && fold::Simple(ca) != fold::Simple(cb)) {
      return false;
    }
    i += la;
    j += lb;
  }
  // Both texts must run out together: for "ab" against "a" the loop stops with j at the end but i
  // at 1, so the result is false.
  return i == a.size() && j == b.size();
}

}  // namespace kv::services
