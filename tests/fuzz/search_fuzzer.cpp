// The search box's text becomes a full-text query or a LIKE pattern; no text
// may make that query fail (one too long is refused), and a page never lists
// more than the count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "memory_store.h"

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
  // Only a filter longer than the search box takes is refused, by both alike.
  constexpr size_t kMaxFilterChars = 1000;
  if (!listed || !counted) {
    if (listed || counted || kv::utf8::CodePointCount(kv::utf8::TrimSpace(filter)) <= kMaxFilterChars) std::abort();
    return 0;
  }
  if (static_cast<int64_t>(listed->size()) > *counted) std::abort();
  return 0;
}
