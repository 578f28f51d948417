/*
 * Decodes and encodes UTF-8 by hand. Any malformed, overlong, surrogate or out-of-range sequence
 * reads as U+FFFD of one byte, so loops built on Decode always advance. Trimming, counting, prefix
 * and suffix cuts and Sanitize all walk through Decode. LastCodePointStart lets TrimSpace step
 * backwards: it accepts a start only when a forward decode from there ends exactly where it
 * should.
 */
#include "base/utf8.h"

namespace kv::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Start of the code point that ends at `end` (a lone invalid byte is its own).
size_t LastCodePointStart(std::string_view s, size_t floor, size_t end) {
  size_t start = end - 1;
  while (start > floor && end - start < 4 && IsContinuation(static_cast<unsigned char>(s[start]))) --start;
  size_t len = 0;
  Decode(s, start, len);
  // If the decode does not end at end, the last byte stands alone; e.g. "a\x80" with end 2 gives
  // start 1.
  return start + len == end ? start : end - 1;
}

}  // namespace

char32_t Decode(std::string_view s, size_t i, size_t& len) {
  // Requires i < s.size().
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;

  size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // Leads C0 and C1 could only start overlong two-byte forms, and leads above F4 only code points
  // past U+10FFFF, so both become the replacement.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  // The last continuation byte sits at i + need, so that index must lie inside s.
  if (i + need >= s.size()) return kReplacement;
  for (size_t k = 1; k <= need; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (!IsContinuation(c)) return kReplacement;
    cp = (cp << 6) | (c & 0x3F);
  }
  // min rejects overlong forms; e.g. E2 82 AC builds 0x2, then 0x82, then 0x20AC, which passes
  // with len 3.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  len = need + 1;
  return cp;
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsSpace(char32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t len = 0;
    if (!IsSpace(Decode(s, begin, len))) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    // Bounded by begin, so a string made only of spaces ends with end == begin and gives an empty
    // result.
    const size_t start = LastCodePointStart(s, begin, end);
    size_t len = 0;
    if (!IsSpace(Decode(s, start, len))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    size_t len = 0;
    Decode(s, i, len);
    i += len;
  }
  return n;
}

std::string_view PrefixCodePoints(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) {
    size_t len = 0;
    Decode(s, i, len);
    i += len;
  }
  return s.substr(0, i);
}

std::string_view SuffixCodePoints(std::string_view s, size_t n) {
  const size_t total = CodePointCount(s);
  if (n >= total) return s;
  // E.g. "héllo" with n 2: total is 5, the first 3 code points take 4 bytes, and "lo" is left.
  const size_t skip = PrefixCodePoints(s, total - n).size();
  return s.substr(skip);
}

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    const char32_t cp = Decode(s, i, len);
    // Only a single invalid byte is replaced; a well-formed U+FFFD in the input decodes with len 3
    // and is copied as it is.
    if (cp == kReplacement && len == 1) {
      AppendCodePoint(out, kReplacement);
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A to Z fold; the bytes of multi-byte characters must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace kv::utf8
