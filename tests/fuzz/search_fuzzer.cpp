// The search box's text becomes a full-text query, scans and filters; no text
// may make that query fail (one too long is refused, and so is an invalid
// /pattern/), and a page never lists more than the count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "memory_store.h"
#include "store/query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::ManualClock clock;
  static const auto store = [] {
    auto s = kv::fuzz::OpenMemoryStore(clock);
    for (const char* text : {"alpha beta", "100% sure", "a_b\\c", "\"quoted\" words", "naïve café", "x*y OR z"}) {
      if (!s->AddClip(text, "watch", false)) std::abort();
    }
    return s;
  }();
  const std::string_view filter(reinterpret_cast<const char*>(data), size);
  auto listed = store->ListHistory(0, 10, filter);
  auto counted = store->CountHistory(filter);
  // Only a filter longer than the search box takes, or one with a pattern
  // RE2 refuses, is refused, by both alike.
  constexpr size_t kMaxFilterChars = 1000;
  const std::string_view trimmed = kv::utf8::TrimSpace(filter);
  const bool refusable =
      kv::utf8::CodePointCount(trimmed) > kMaxFilterChars || kv::store::ParseQuery(trimmed, 0).pattern.has_value();
  if (!listed || !counted) {
    if (listed || counted || !refusable) std::abort();
    return 0;
  }
  if (static_cast<int64_t>(listed->size()) > *counted) std::abort();
  return 0;
}
