#pragma once
// JSON forms of the records that cross to the front end, keys in the order
// the front end and exported files rely on. Use with nlohmann::ordered_json:
//   nlohmann::ordered_json j = clip;

#include <nlohmann/json.hpp>

#include "store/clip.h"

namespace nlohmann {

template <>
struct adl_serializer<kv::store::Clip> {
  static void to_json(ordered_json& j, const kv::store::Clip& clip);
};

}  // namespace nlohmann
