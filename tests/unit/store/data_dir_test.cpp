/*
 * Tests how the program finds its base data folder, creates the owner-only "Kelvarine" data
 * directory beneath it, and moves a clips.db left in the base folder into that directory. Each
 * resolution case gets a fake environment built from a map. The file-system tests share a fixture
 * that makes a fresh, randomly named temporary base for each test and deletes it afterwards.
 */
#include "store/data_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "store/store.h"
#include "platform/platform_name.h"

namespace kv::store {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAreArray;

// The lookup treats a missing name and an empty value alike and returns nullopt for both, which is
// why the empty XDG_DATA_HOME case falls back to the default. std::less<> lets find take the
// string_view name without building a std::string.
Environment fakeEnvironment(std::map<std::string, std::string, std::less<>> vars) {
  Environment env;
  env.var = [vars = std::move(vars)](std::string_view name) -> std::optional<fs::path> {
    const auto it = vars.find(name);
    if (it == vars.end() || it->second.empty()) return std::nullopt;
    return fs::path(it->second);
  };
  return env;
}

TEST(ResolveBaseDir, TakesTheFirstAbsoluteCandidate) {
  // An absolute path needs a drive on Windows; the profile and its default
  // data folder differ by system too.
  const bool windows = platform::kPlatformName == "windows";
  const std::string root = windows ? "C:/" : "/";
  const std::string profileVar = windows ? "USERPROFILE" : "HOME";
  const fs::path home = root + "home/u";
  // For example, on POSIX a home of "/home/u" gives "/home/u/.local/share".
  const fs::path defaultBase = home / (windows ? fs::path("AppData/Local") : fs::path(".local/share"));
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> vars;
    std::optional<fs::path> want;
  };
  // With no profile variable, "%USERPROFILE%/xdg" is not expanded and stays relative, and there is
  // no default either, so the result is nullopt.
  const Case cases[] = {
      {"absolute XDG_DATA_HOME wins", {{"XDG_DATA_HOME", root + "data/xdg"}, {profileVar, home.string()}}, root + "data/xdg"},
      {"relative XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", "data/xdg"}, {profileVar, home.string()}}, defaultBase},
      {"empty XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", ""}, {profileVar, home.string()}}, defaultBase},
      {"profile placeholder expands", {{"XDG_DATA_HOME", "%USERPROFILE%/xdg"}, {profileVar, home.string()}}, root + "home/u/xdg"},
      {"placeholder only when leading",
       {{"XDG_DATA_HOME", root + "a/%USERPROFILE%"}, {profileVar, home.string()}},
       root + "a/%USERPROFILE%"},
      {"placeholder without profile is relative", {{"XDG_DATA_HOME", "%USERPROFILE%/xdg"}}, std::nullopt},
      {"relative profile yields nothing", {{profileVar, "home/u"}}, std::nullopt},
      {"nothing set", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveBaseDir(fakeEnvironment(c.vars)), c.want) << c.name;
  }
}

class DataDirFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps separate runs apart; if the name already existed, create_directories
    // would return false and the assertion would stop the test.
    base_ = fs::temp_directory_path() / ("kv-datadir-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directories(base_));
    // data_ is where ensureDataDir is expected to put the data directory for base_.
    data_ = base_ / "Kelvarine";
  }
  void TearDown() override { fs::remove_all(base_); }

  static void put(const fs::path& path, const std::string& content) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next step reads it.
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::map<std::string, std::string> filesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      // Only regular files count, so the data directory inside base_ never shows up in the
      // expected base files.
      if (entry.is_regular_file()) files[entry.path().filename().string()] = read(entry.path());
    }
    return files;
  }

  fs::path base_;
  fs::path data_;
};

TEST_F(DataDirFiles, CreatesAPrivateDirectoryWithItsParents) {
  if (platform::kPlatformName == "windows") {
    GTEST_SKIP() << "Windows has no POSIX modes: the per-user profile folder's access list keeps the directory private";
  }
  const fs::path base = base_ / "deep" / "share";
  auto dir = ensureDataDir(base);
  ASSERT_TRUE(dir.has_value()) << dir.error().message;
  EXPECT_EQ(*dir, base / "Kelvarine");

  const auto status = fs::status(*dir);
  EXPECT_TRUE(fs::is_directory(status));
  // Masking with perms::all drops the set-id and sticky bits, so only the mode itself must be
  // exactly 0700.
  EXPECT_EQ(status.permissions() & fs::perms::all, fs::perms::owner_all);

  // A second start finds it in place.
  auto again = ensureDataDir(base);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(*again, *dir);
}

TEST_F(DataDirFiles, AnyDirectoryGivenForTheDatabaseIsCreatedPrivate) {
  if (platform::kPlatformName == "windows") {
    GTEST_SKIP() << "Windows has no POSIX modes: the per-user profile folder's access list keeps the directory private";
  }
  const auto mode = [](const fs::path& dir) { return fs::status(dir).permissions() & fs::perms::all; };
  // Here a false result means no error. The trailing slash still yields a "data" directory with
  // mode 0700.
  EXPECT_FALSE(CreatePrivateDirectories(base_ / "given" / "data/"));
  EXPECT_EQ(mode(base_ / "given" / "data"), fs::perms::owner_all);

  ManualClock clock;
  // Store::Open must create its own directory owner-only as well.
  ASSERT_TRUE(Store::Open(base_ / "opened", clock).has_value());
  EXPECT_EQ(mode(base_ / "opened"), fs::perms::owner_all);
}

TEST_F(DataDirFiles, FailsWhenTheDirectoryCannotBeMade) {
  // A regular file sitting where the data directory belongs makes creation fail, and the error
  // message must name the directory.
  put(data_, "a file where the directory belongs");
  auto dir = ensureDataDir(base_);
  ASSERT_FALSE(dir.has_value());
  EXPECT_THAT(dir.error().message, ::testing::HasSubstr("Kelvarine"));

  // A file used as an ancestor blocks creation of the whole path.
  put(base_ / "blocked", "");
  EXPECT_FALSE(ensureDataDir(base_ / "blocked" / "share").has_value());
}

TEST_F(DataDirFiles, MovesAMisplacedDatabaseOnlyIntoAnEmptyDataDirectory) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Files inBase, inData;
    Files wantBase, wantData;
  };
  const Files all = {{"clips.db", "db"}, {"clips.db-wal", "wal"}, {"clips.db-shm", "shm"}};
  const Case cases[] = {
      {"database with companions moves", all, {}, {}, all},
      {"database alone moves alone", {{"clips.db", "db"}}, {}, {}, {{"clips.db", "db"}}},
      {"existing database stays, nothing moves",
       all,
       {{"clips.db", "new"}},
       all,
       {{"clips.db", "new"}}},
      {"companions without a database stay",
       {{"clips.db-wal", "wal"}, {"clips.db-shm", "shm"}},
       {},
       {{"clips.db-wal", "wal"}, {"clips.db-shm", "shm"}},
       {}},
      {"other files stay", {{"clips.db", "db"}, {"notes.txt", "n"}}, {}, {{"notes.txt", "n"}}, {{"clips.db", "db"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears whatever the previous case left before the folders are rebuilt.
    fs::remove_all(base_);
    fs::create_directories(data_);
    for (const auto& [name, content] : c.inBase) put(base_ / name, content);
    for (const auto& [name, content] : c.inData) put(data_ / name, content);

    // The database is moved in from the parent folder only when base_ holds clips.db and data_
    // holds none. Its -wal and -shm companions go with it; companions alone, and unrelated files,
    // stay where they are.
    migrateMisplacedClipsDB(data_);

    EXPECT_THAT(filesIn(base_), UnorderedElementsAreArray(c.wantBase));
    EXPECT_THAT(filesIn(data_), UnorderedElementsAreArray(c.wantData));
  }
}

TEST_F(DataDirFiles, EnsureDataDirMigratesFromTheBaseDirectory) {
  put(base_ / "clips.db", "db");
  // ensureDataDir runs the same migration once the directory exists.
  ASSERT_TRUE(ensureDataDir(base_).has_value());
  EXPECT_FALSE(fs::exists(base_ / "clips.db"));
  EXPECT_EQ(read(data_ / "clips.db"), "db");
}

}  // namespace
}  // namespace kv::store
