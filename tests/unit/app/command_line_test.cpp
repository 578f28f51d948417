/*
 * Checks the command-line flag parser and the preparation of the data directory. The parser gets
 * argument lists with a program name put in front, and only --port and --data-dir are allowed. The
 * directory test covers creating nested missing directories and refusing a path that lies under a
 * regular file.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "../../support/temp_dir.h"

namespace kv::app {
namespace {

std::optional<FlagValues> parse(std::vector<const char*> args) {
  // argv[0] stands for the program name, so the cases list only flags and values.
  args.insert(args.begin(), "prog");
  return ParseFlagValues(static_cast<int>(args.size()), args.data(), {"--port", "--data-dir"});
}

TEST(ParseFlagValuesTest, NamePairsOnly) {
  // Per the table: a repeated flag keeps its last value, and a value is taken as is even if it
  // looks like a flag. A flag with no value, an unknown flag or a bare value makes the whole parse
  // return nullopt.
  const struct {
    std::vector<const char*> args;
    std::optional<FlagValues> want;
  } cases[] = {
      {{}, FlagValues{}},
      {{"--port", "80", "--data-dir", "/d"}, FlagValues{{"--port", "80"}, {"--data-dir", "/d"}}},
      {{"--port", "1", "--port", "2"}, FlagValues{{"--port", "2"}}},
      {{"--data-dir", "--port"}, FlagValues{{"--data-dir", "--port"}}},
      {{"--port"}, std::nullopt},
      {{"--verbose", "1"}, std::nullopt},
      {{"80"}, std::nullopt},
      {{"--port", "80", "--data-dir"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(parse(c.args), c.want) << shown;
  }
}

TEST(PrepareDataDirTest, MakesAMissingDirectoryPrivate) {
  testsupport::TempDir tmp;
  const std::filesystem::path dir = tmp.path() / "a" / "data";
  const auto prepared = PrepareDataDir(dir);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
  EXPECT_EQ(*prepared, dir);
#ifndef _WIN32
  // Mode bits are checked only off Windows, where POSIX permissions apply.
  EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all);
#endif

  const std::filesystem::path file = tmp.path() / "file";
  std::ofstream(file) << "x";
  EXPECT_FALSE(PrepareDataDir(file / "sub").has_value()) << "a file in the way";
}

}  // namespace
}  // namespace kv::app
