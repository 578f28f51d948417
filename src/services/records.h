#pragma once
// The records the services hand to the front end. Their JSON forms, with the
// keys in the order the front end reads them, are in shell/service_codecs.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/clip.h"

namespace kv::services {

// A queue entry as the pages see it: the content masked when it holds a secret.
struct QueueItemDTO {
  int64_t ID = 0;
  std::string Content;
  int Index = 0;  // position in the queue

  bool operator==(const QueueItemDTO&) const = default;
};

// One page of the history list, each content cut to its list snippet.
struct HistoryPage {
  std::vector<store::Clip> List;
  int64_t Total = 0;  // entries matching the query, counted up to a cap
  bool HasMore = false;
  bool TotalCapped = false;  // more entries match than Total says
  // A /pattern/ search stopped at its bounds after checking this many clips.
  std::optional<int64_t> PatternChecked;
  // Nothing found: searches one edit apart that find something.
  std::vector<std::string> Suggestions;

  bool operator==(const HistoryPage&) const = default;
};

struct HistoryImportResult {
  int64_t Imported = 0;
  int64_t Skipped = 0;
  int64_t Dropped = 0;  // imported, then deleted by the history limit

  bool operator==(const HistoryImportResult&) const = default;
};

}  // namespace kv::services
