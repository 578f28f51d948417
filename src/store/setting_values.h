#pragma once
// How settings values are stored as text and read back.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kv::store {

// "true" and "1" are true; every other stored text is false.
bool parseBoolSetting(std::string_view stored);

// A decimal integer at the start of the text: leading blanks skipped, an
// optional sign, anything after the digits ignored ("12abc" is 12). Text that
// does not start with a number, or overflows, is an error.
Result<int64_t> parseIntSetting(std::string_view stored);

inline std::string formatBoolSetting(bool value) { return value ? "true" : "false"; }

}  // namespace kv::store
