#pragma once
// The per-user data directory that holds "clips.db" and "kelvarine.log".

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/error.h"

namespace kv::store {

inline constexpr std::string_view kDataDirName = "Kelvarine";

// Resolves the base directory, creates <base>/Kelvarine and moves a database
// left directly in the base directory by older builds into it.
Result<std::filesystem::path> DataDir();
// The same directory as it is now, for a command that only looks: nothing is
// created or moved.
Result<std::filesystem::path> DataDirPath();

// Creates `dir` and any missing parents; `dir` itself is private to the user
// (0700 on POSIX): the history may hold secrets. An existing directory keeps
// its permissions.
std::error_code CreatePrivateDirectories(const std::filesystem::path& dir);

enum class KnownFolder { LocalAppData, Profile };

// What the base directory is resolved from; tests fill it with fake values.
struct Environment {
  // The value of an environment variable; nothing when unset or empty.
  std::function<std::optional<std::filesystem::path>(std::string_view name)> var;
  // A Windows known folder; never asked on other systems.
  std::function<std::optional<std::filesystem::path>(KnownFolder)> knownFolder =
      [](KnownFolder) { return std::optional<std::filesystem::path>(); };
};

// The environment of this process.
Environment systemEnvironment();

// The first absolute candidate of: XDG_DATA_HOME (a leading "%USERPROFILE%"
// replaced by the profile directory); then on Windows the local application
// data folder, LOCALAPPDATA and <profile>\AppData\Local, elsewhere
// $HOME/.local/share. The profile directory is the Profile known folder else
// USERPROFILE on Windows, $HOME elsewhere. Nothing when no candidate is absolute.
std::optional<std::filesystem::path> resolveBaseDir(const Environment& env);

// Creates <base>/Kelvarine (and missing parents) and migrates into it. On
// POSIX the directory is created 0700: the history may hold secrets. An
// existing directory keeps its permissions.
Result<std::filesystem::path> ensureDataDir(const std::filesystem::path& base);

// Moves "clips.db", "clips.db-wal" and "clips.db-shm" from the parent of
// `dataDir` into it, but only when the parent has a "clips.db" and `dataDir`
// has none. Rename failures leave a file where it was; never fails.
void migrateMisplacedClipsDB(const std::filesystem::path& dataDir);

}  // namespace kv::store
