#include "hotkey/case_map.h"

#include <algorithm>

#include "base/utf8.h"

namespace kv::hotkey {
namespace {

char32_t ToUpper(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 'a' + 'A';
  if (cp == 0x0131) return 'I';  // dotless i
  if (cp == 0x017F) return 'S';  // long s
  return cp;
}

char32_t ToLower(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp - 'A' + 'a';
  if (cp == 0x0130) return 'i';  // capital I with dot above
  if (cp == 0x212A) return 'k';  // Kelvin sign
  return cp;
}

std::string MapCase(std::string_view s, char32_t (*map)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (const char c : s) out += static_cast<char>(map(static_cast<unsigned char>(c)));
    return out;
  }
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    const char32_t cp = utf8::Decode(s, i, len);
    const char32_t mapped = map(cp);
    if (mapped == cp) {
      out.append(s.substr(i, len));  // keeps invalid bytes as they are
    } else {
      utf8::AppendCodePoint(out, mapped);
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string UpperCase(std::string_view s) { return MapCase(s, ToUpper); }
std::string LowerCase(std::string_view s) { return MapCase(s, ToLower); }

bool LowersTo(std::string_view s, std::string_view lower) {
  size_t matched = 0;
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    const char32_t cp = ToLower(utf8::Decode(s, i, len));
    // Anything that lowers outside ASCII (an invalid byte included) is
    // copied as non-ASCII bytes, which no ASCII name holds.
    if (cp >= 0x80 || matched == lower.size() || lower[matched] != static_cast<char>(cp)) return false;
    ++matched;
    i += len;
  }
  return matched == lower.size();
}

}  // namespace kv::hotkey
