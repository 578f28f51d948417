#pragma once
// One history entry, as stored in the clips table and sent to the front end.

#include <cstdint>
#include <optional>
#include <string>

namespace kv::store {

struct Clip {
  int64_t ID = 0;
  std::string Content;
  std::string ContentHash;  // HashContent(Content): 64 lower-case hex digits
  int64_t CreatedAt = 0;    // Unix seconds of the last capture; orders the history
  std::optional<int64_t> LastUsedAt;
  int64_t UseCount = 0;
  bool Pinned = false;
  std::string Source;  // "watch" or "import"
  bool IsSensitive = false;

  bool operator==(const Clip&) const = default;
};

inline constexpr const char* kSourceWatch = "watch";
inline constexpr const char* kSourceImport = "import";

}  // namespace kv::store
