#pragma once
// The devserver's access token: random, generated at start, compared in
// constant time.

#include <string>
#include <string_view>

#include "base/error.h"

namespace kv::devserver {

// 32 random bytes from the system's generator, as 64 lower-case hex digits.
Result<std::string> NewToken();

// Compares without an early exit, so the time taken says nothing about how
// much of a guess was right. Texts of different length are unequal.
bool TokenMatches(std::string_view expected, std::string_view given);

}  // namespace kv::devserver
