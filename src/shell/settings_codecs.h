#pragma once
// JSON forms of the settings records, keys in the order the front end relies
// on. A SettingsData read from a page must carry every key with its JSON type
// (integers as integers); anything else is refused with a text naming the key
// rather than saved as a default the user never chose. Unknown keys are ignored.

#include <nlohmann/json.hpp>

#include "services/settings_record.h"

namespace nlohmann {

template <>
struct adl_serializer<kv::services::SettingsData> {
  static void to_json(ordered_json& j, const kv::services::SettingsData& settings);
  // Throws std::invalid_argument; the service binding turns it into the
  // call's error.
  static void from_json(const ordered_json& j, kv::services::SettingsData& settings);
};

template <>
struct adl_serializer<kv::services::PermissionStatus> {
  static void to_json(ordered_json& j, const kv::services::PermissionStatus& status);
};

}  // namespace nlohmann
