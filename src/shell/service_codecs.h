#pragma once
// JSON forms of the services' records, keys in the order the front end
// relies on. Use with nlohmann::ordered_json (shell::Json):
//   shell::Json j = page;

#include <nlohmann/json.hpp>

#include "services/records.h"
#include "shell/codecs.h"

namespace nlohmann {

template <>
struct adl_serializer<kv::services::QueueItemDTO> {
  static void to_json(ordered_json& j, const kv::services::QueueItemDTO& item);
};

template <>
struct adl_serializer<kv::services::HistoryPage> {
  static void to_json(ordered_json& j, const kv::services::HistoryPage& page);
};

template <>
struct adl_serializer<kv::services::HistoryImportResult> {
  static void to_json(ordered_json& j, const kv::services::HistoryImportResult& result);
};

}  // namespace nlohmann
