/*
 * Folds text for search with utf8proc. compute derives one code point's folding, PlaneTable caches
 * that folding for the whole basic plane, and forEachFolded picks the ASCII shortcut, the table or
 * a fresh computation. Text and TextMapped walk UTF-8 through forEachFolded, and TextMapped also
 * keeps source byte offsets. Simple derives the one-to-one case folding separately.
 */
#include "base/fold.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "base/utf8.h"

namespace kv::fold {
namespace {

// Accents that combine with any script's letters; the marks of particular
// scripts are letters there and stay.
bool isGenericAccent(char32_t cp) {
  // These are the general combining-mark blocks: diacritical marks, their extended and supplement
  // blocks, marks for symbols, and half marks.
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

std::u32string compute(char32_t cp) {
  // Values past Unicode and surrogates are kept as they are, without calling the library.
  if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) return std::u32string(1, cp);
  std::array<utf8proc_int32_t, 64> buffer{};
  int boundclass = 0;
  utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buffer.data(), buffer.size(),
                                               static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT |
                                                                              UTF8PROC_CASEFOLD),
                                               &boundclass);
  // A negative result is a library error, and a count above the buffer means the folding did not
  // fit; in both cases the code point is kept.
  if (n < 0 || n > static_cast<utf8proc_ssize_t>(buffer.size())) return std::u32string(1, cp);
  const auto end = std::remove_if(buffer.begin(), buffer.begin() + n,
                                  [](utf8proc_int32_t c) { return isGenericAccent(static_cast<char32_t>(c)); });
  // If nothing is left (a lone accent), the folding is empty.
  n = end - buffer.begin();
  if (n > 1) n = utf8proc_normalize_utf32(buffer.data(), n, UTF8PROC_COMPOSE);
  std::u32string out;
  for (utf8proc_ssize_t i = 0; i < n; ++i) out += static_cast<char32_t>(buffer[static_cast<size_t>(i)]);
  return out;
}

// The basic plane's foldings, computed once: folding runs for every
// character the index reads.
struct PlaneTable {
  std::u32string pool;
  // start[cp] to start[cp + 1] is cp's slice of pool; the final entry lets 0xFFFF read start[cp +
  // 1].
  std::vector<uint32_t> start;  // 0x10001 entries
  PlaneTable() {
    start.reserve(0x10001);
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
      start.push_back(static_cast<uint32_t>(pool.size()));
      pool += compute(cp);
    }
    start.push_back(static_cast<uint32_t>(pool.size()));
  }
};

const PlaneTable& plane() {
  // A function-local static, so the 65,536 computations run once, on first use, and the language
  // makes that start thread-safe.
  static const PlaneTable table;
  return table;
}

// Calls f(folded code point) for each character of cp's folding.
template <typename F>
void forEachFolded(char32_t cp, F&& f) {
  if (cp < 0x80) {
    f(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
  } else if (cp < 0x10000) {
    const PlaneTable& t = plane();
    for (uint32_t i = t.start[cp]; i < t.start[cp + 1]; ++i) f(t.pool[i]);
  } else {
    for (char32_t c : compute(cp)) f(c);
  }
}

}  // namespace

std::u32string Char(char32_t cp) {
  std::u32string out;
  forEachFolded(cp, [&](char32_t c) { out += c; });
  return out;
}

std::string Text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {  // most clipboard text is ASCII
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      len = 1;
      continue;
    }
    // Decode yields U+FFFD with len 1 for an invalid byte, so each bad byte folds on its own and
    // the walk always advances.
    forEachFolded(utf8::Decode(text, i, len), [&](char32_t c) { utf8::AppendCodePoint(out, c); });
  }
  return out;
}

Mapped TextMapped(std::string_view text) {
  Mapped mapped;
  mapped.chars.reserve(text.size());
  mapped.from.reserve(text.size() + 1);
  for (size_t i = 0, len = 0; i < text.size(); i += len) {
    forEachFolded(utf8::Decode(text, i, len), [&](char32_t c) {
      mapped.chars += c;
      // Each output character records its source character's start. E.g. "ß" at offset 0 gives
      // chars "ss" and from [0, 0, 2], while a dropped accent adds no entry.
      mapped.from.push_back(static_cast<uint32_t>(i));
    });
  }
  mapped.from.push_back(static_cast<uint32_t>(text.size()));
  return mapped;
}

namespace {

// Case folding alone, without decomposition.
std::u32string caseFolded(char32_t cp) {
  std::array<utf8proc_int32_t, 8> buffer{};
  int boundclass = 0;
  const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buffer.data(), buffer.size(),
                                                     UTF8PROC_CASEFOLD, &boundclass);
  // n < 1 also covers an empty result, so the folding returned always has at least one code point.
  if (n < 1 || n > static_cast<utf8proc_ssize_t>(buffer.size())) return std::u32string(1, cp);
  std::u32string out;
  for (utf8proc_ssize_t i = 0; i < n; ++i) out += static_cast<char32_t>(buffer[static_cast<size_t>(i)]);
  return out;
}

}  // namespace

char32_t Simple(char32_t cp) {
  if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) return cp;
  const std::u32string full = caseFolded(cp);
  if (full.size() == 1) return full[0];
  // A longer folding has a simple one where the lower-case letter folds
  // to the same sequence (U+1E9E to ß), none otherwise (U+0130).
  const auto lower = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
  return lower != cp && caseFolded(lower) == full ? lower : cp;
}

std::string_view UnicodeVersion() { return utf8proc_unicode_version(); }

}  // namespace kv::fold
