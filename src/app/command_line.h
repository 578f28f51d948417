#pragma once
// What the Linux programs (the program and the devserver) read from their
// command lines.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kv::app {

using FlagValues = std::map<std::string, std::string, std::less<>>;

// "--name value" pairs, each name one of `names` (a later one wins);
// nothing when a name is unknown or has no value.
std::optional<FlagValues> ParseFlagValues(int argc, const char* const* argv,
                                          std::initializer_list<std::string_view> names);

// A data directory named on the command line, made private to the user when
// it is missing (the history may hold secrets).
Result<std::filesystem::path> PrepareDataDir(const std::filesystem::path& dir);

}  // namespace kv::app
