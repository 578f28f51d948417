#pragma once
// UTF-8 text helpers. Texts are std::string holding UTF-8; invalid bytes are
// treated as single code points (U+FFFD) so no helper ever fails.

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::utf8 {

// Decodes the code point starting at s[i]; stores its byte length in len.
// An invalid or truncated sequence yields U+FFFD with len 1.
char32_t Decode(std::string_view s, size_t i, size_t& len);

void AppendCodePoint(std::string& out, char32_t cp);

// Unicode White_Space as used for trimming: ASCII blanks, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool IsSpace(char32_t cp);

// Removes leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view s);

// Number of code points (invalid bytes count one each).
size_t CodePointCount(std::string_view s);

// The first n code points of s (all of s when shorter).
std::string_view PrefixCodePoints(std::string_view s, size_t n);
// The last n code points of s (all of s when shorter).
std::string_view SuffixCodePoints(std::string_view s, size_t n);

// ASCII-only lower-casing (A-Z); other bytes unchanged.
std::string ToLowerASCII(std::string_view s);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string Sanitize(std::string_view s);

bool EqualFoldASCII(std::string_view a, std::string_view b);

}  // namespace kv::utf8
