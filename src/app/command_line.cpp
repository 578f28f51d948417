/*
 * Reads "--name value" pairs from a command line, and makes a data directory named there private
 * to the user.
 */
#include "app/command_line.h"

#include <algorithm>

#include <fmt/format.h>

#include "store/data_dir.h"

namespace kv::app {

std::optional<FlagValues> ParseFlagValues(int argc, const char* const* argv,
                                          std::initializer_list<std::string_view> names) {
  FlagValues values;
  // Steps two at a time from argv[1]: for "--a 1 --b" the last name has no value, so the whole
  // parse fails.
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc || std::ranges::find(names, name) == names.end()) return std::nullopt;
    values.insert_or_assign(std::string(name), std::string(argv[i + 1]));
  }
  return values;
}

Result<std::filesystem::path> PrepareDataDir(const std::filesystem::path& dir) {
  if (const std::error_code ec = store::CreatePrivateDirectories(dir)) {
    return Fail(fmt::format("data directory {}: {}", dir.string(), ec.message()));
  }
  return dir;
}

}  // namespace kv::app
