/*
 * Writes three service records as JSON objects for the pages; each starts from a fresh object and
 * assigns keys in turn, so the output keeps that order.
 */
#include "shell/service_codecs.h"

namespace nlohmann {

void adl_serializer<kv::services::QueueItemDTO>::to_json(ordered_json& j, const kv::services::QueueItemDTO& item) {
  j = ordered_json::object();
  j["id"] = item.ID;
  j["content"] = item.Content;
  j["index"] = item.Index;
}

void adl_serializer<kv::services::HistoryPage>::to_json(ordered_json& j, const kv::services::HistoryPage& page) {
  j = ordered_json::object();
  j["list"] = page.List;  // an empty page still sends [] rather than null
  j["total"] = page.Total;
  j["hasMore"] = page.HasMore;
  j["totalCapped"] = page.TotalCapped;
  // patternChecked and suggestions are written only when present, so a page must read their
  // absence as unset rather than as false or empty.
  if (page.PatternChecked) j["patternChecked"] = *page.PatternChecked;
  if (!page.Suggestions.empty()) j["suggestions"] = page.Suggestions;
}

void adl_serializer<kv::services::HistoryImportResult>::to_json(ordered_json& j,
                                                                 const kv::services::HistoryImportResult& result) {
  j = ordered_json::object();
  j["imported"] = result.Imported;
  j["skipped"] = result.Skipped;
  j["dropped"] = result.Dropped;
}

}  // namespace nlohmann
