#pragma once
// Per-code-point case mapping for comparisons that must not depend on letter
// case beyond ASCII: excluded application paths ("C:\Program Files\Ÿ.exe"
// against "c:\program files\ÿ.EXE") and the search match in list snippets.
// Simple (one code point to one code point) mappings only, so lengths in
// code points never change.

#include <cstdint>
#include <span>
#include <string_view>

namespace kv::services {

// The simple lower-case mapping ('A' -> 'a', U+0130 -> 'i').
char32_t SimpleLower(char32_t cp);

// The simple case folding: the form two code points share when they differ
// only in case ('K' and U+212A KELVIN SIGN -> 'k', 'ς' -> 'σ').
char32_t SimpleFold(char32_t cp);

// True when both texts have the same code points after SimpleFold. Invalid
// UTF-8 bytes match only the same bytes.
bool EqualFold(std::string_view a, std::string_view b);

namespace detail {

// Code points lo, lo + stride, ... up to hi map to themselves plus delta.
struct CaseRange {
  char32_t lo;
  char32_t hi;
  int32_t delta;
  uint8_t stride;
};

// Sorted by lo, not overlapping (case_tables.cpp, generated).
std::span<const CaseRange> LowerRanges();
std::span<const CaseRange> FoldRanges();

}  // namespace detail
}  // namespace kv::services
