#include "secrets/mask.h"

#include <algorithm>
#include <cstddef>

#include "base/utf8.h"

namespace kv::secrets {
namespace {

// At most this many characters show at each end, and at most twice this many
// asterisks, so long lines all look alike and reveal no more than 8 characters.
constexpr size_t kShown = 4;
constexpr size_t kMaxStars = 2 * kShown;

}  // namespace

std::string maskSensitiveLine(std::string_view line) {
  const size_t n = kv::utf8::CodePointCount(line);
  if (n <= kMaxStars) return std::string(n, '*');

  std::string out(kv::utf8::PrefixCodePoints(line, kShown));
  out.append(std::min(n - kMaxStars, kMaxStars), '*');
  out.append(kv::utf8::SuffixCodePoints(line, kShown));
  return out;
}

std::string MaskSensitiveText(std::string_view text) {
  std::string out;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    out += maskSensitiveLine(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace kv::secrets
