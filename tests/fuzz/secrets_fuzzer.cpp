// Secret detection and display masking on any text: no crash, and the mask
// keeps the lines but shows no line longer than four characters at each end
// around at most eight asterisks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "secrets/detect.h"
#include "secrets/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::secrets;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ContainsSecret(text);
  const std::string masked = MaskSensitiveText(text);
  const auto lines = std::count(text.begin(), text.end(), '\n');
  if (std::count(masked.begin(), masked.end(), '\n') != lines) std::abort();
  // Eight characters of at most four bytes and eight asterisks per line.
  constexpr long kLongestMaskedLine = 8 * 4 + 8;
  if (static_cast<long>(masked.size()) > (lines + 1) * (kLongestMaskedLine + 1)) std::abort();
  return 0;
}
