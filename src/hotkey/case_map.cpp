#include "hotkey/case_map.h"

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

}  // namespace kv::hotkey
