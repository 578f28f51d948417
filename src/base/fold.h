#pragma once
// The form in which texts are compared by search: the index, the query and
// the highlight all fold alike, so what one finds the others mark.
//
// Each character folds on its own: compatibility decomposition (full-width
// forms to ASCII, ligatures to letters), full case folding (ß to ss), the
// generic combining accents dropped (é to e, İ to i), then recomposed, so
// kana with voicing marks and hangul syllables stay whole. Marks that are
// letters of their script (Devanagari vowel signs, Arabic vowels, kana
// voicing) are kept: without them different words would read alike.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fold {

// The folded form of one code point: none (a lone accent), one or several.
std::u32string Char(char32_t cp);

// The folded text, UTF-8. Invalid bytes stay U+FFFD.
std::string Text(std::string_view text);

// A folded text with, for each of its characters, the byte offset in the
// source of the character it came from; from.back() is the source's size.
struct Mapped {
  std::u32string chars;
  std::vector<uint32_t> from;  // chars.size() + 1 entries
};
Mapped TextMapped(std::string_view text);

// The simple case folding: one code point for one, as file systems compare
// names ('K' and U+212A KELVIN SIGN -> 'k', 'ς' -> 'σ', 'ẞ' -> 'ß'); a
// code point whose folding is longer (ß, İ) stays as it is.
char32_t Simple(char32_t cp);

// The Unicode version of the folding; a change means the index must be
// built again.
std::string_view UnicodeVersion();

}  // namespace kv::fold
