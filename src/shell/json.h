#pragma once
// The JSON value that crosses between the native side and the pages. Ordered,
// so records keep the key order their codecs write.

#include <nlohmann/json.hpp>

namespace kv::shell {

using Json = nlohmann::ordered_json;

}  // namespace kv::shell
