/*
 * Resolves the per-user base directory from an Environment whose callbacks can be faked, creates
 * the data directory under it, and moves a database found directly in the base directory into it.
 * resolveBaseDir tries its sources in a fixed order and passes each through absoluteOnly, so an
 * empty or relative value falls through to the next source. DataDir resolves the base once per
 * process in a function-local static, then creates the directory and migrates on every call.
 * DataDirPath resolves afresh on each call and creates nothing.
 */
#include "store/data_dir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <sys/stat.h>
#endif

namespace kv::store {
namespace fs = std::filesystem;
namespace {

// A relative candidate such as "data" yields nothing, which makes resolveBaseDir move on to its
// next source.
std::optional<fs::path> absoluteOnly(std::optional<fs::path> path) {
  if (path && path->is_absolute()) return path;
  return std::nullopt;
}

// Not filtered here: callers apply absoluteOnly wherever the profile becomes a candidate.
std::optional<fs::path> profileDir(const Environment& env) {
#ifdef _WIN32
  // A failed or empty known-folder lookup falls back to the variable.
  if (auto folder = env.knownFolder(KnownFolder::Profile)) return folder;
  return env.var("USERPROFILE");
#else
  return env.var("HOME");
#endif
}

std::optional<fs::path> xdgDataHome(const Environment& env, const std::optional<fs::path>& profile) {
  auto value = env.var("XDG_DATA_HOME");
  if (!value) return std::nullopt;
  const fs::path::string_type marker = fs::path("%USERPROFILE%").native();
  const fs::path::string_type& text = value->native();
  // Without a profile the marker stays in place, and the still-relative value is then rejected by
  // absoluteOnly.
  if (profile && text.starts_with(marker)) {
    value = fs::path(profile->native() + text.substr(marker.size()));
  }
  return absoluteOnly(std::move(value));
}

#ifdef _WIN32
std::optional<fs::path> knownFolderPath(KnownFolder which) {
  const KNOWNFOLDERID& id = which == KnownFolder::LocalAppData ? FOLDERID_LocalAppData : FOLDERID_Profile;
  // Without verification first, so a folder not created yet still has a path.
  for (const DWORD flags : {static_cast<DWORD>(KF_FLAG_DONT_VERIFY),
                            static_cast<DWORD>(KF_FLAG_DONT_VERIFY | KF_FLAG_DEFAULT_PATH)}) {
    PWSTR raw = nullptr;
    std::optional<fs::path> path;
    // The first flag set whose call succeeds with a non-empty string wins. `raw` is freed on every
    // pass, whether or not the call succeeded.
    if (SUCCEEDED(::SHGetKnownFolderPath(id, flags, nullptr, &raw)) && raw != nullptr && *raw != L'\0') {
      path = fs::path(raw);
    }
    ::CoTaskMemFree(raw);
    if (path) return path;
  }
  return std::nullopt;
}
#endif

// Creates `dir` (its parent exists) private to the user; an existing
// directory is accepted as it is.
std::error_code createPrivateDirectory(const fs::path& dir) {
  std::error_code ec;
#ifdef _WIN32
  fs::create_directory(dir, ec);
  if (ec) return ec;
#else
  // EEXIST is accepted, so an existing directory keeps its mode. The 0700 is further narrowed by
  // the umask.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
#endif
  // A plain file at `dir` also gives EEXIST, so this check turns that case into not_a_directory.
  // If the query itself fails, its error is returned instead.
  if (!fs::is_directory(dir, ec) && !ec) return std::make_error_code(std::errc::not_a_directory);
  return ec;
}

}  // namespace

// Empty variables are reported as unset, so an empty one falls through exactly like a missing one.
Environment systemEnvironment() {
  Environment env;
  env.var = [](std::string_view name) -> std::optional<fs::path> {
#ifdef _WIN32
    // Widens each char to one wchar_t, which holds for the ASCII variable names passed here.
    const std::wstring wide(name.begin(), name.end());
    const wchar_t* value = ::_wgetenv(wide.c_str());
#else
    const char* value = std::getenv(std::string(name).c_str());
#endif
    if (value == nullptr || *value == 0) return std::nullopt;
    return fs::path(value);
  };
#ifdef _WIN32
  env.knownFolder = knownFolderPath;
#endif
  return env;
}

std::optional<fs::path> resolveBaseDir(const Environment& env) {
  // Resolved once up front because it serves both the XDG substitution and the last fallback.
  const auto profile = profileDir(env);
  if (auto xdg = xdgDataHome(env, profile)) return xdg;
#ifdef _WIN32
  // Filtered as well, since the callback may be a test fake.
  if (auto folder = absoluteOnly(env.knownFolder(KnownFolder::LocalAppData))) return folder;
  if (auto local = absoluteOnly(env.var("LOCALAPPDATA"))) return local;
  if (profile) return absoluteOnly(*profile / "AppData" / "Local");
#else
  if (profile) return absoluteOnly(*profile / ".local" / "share");
#endif
  return std::nullopt;
}

std::error_code CreatePrivateDirectories(const fs::path& dir) {
  // "a/b/" keeps its trailing separator and so has no filename. Taking the parent then gives
  // "a/b", so the last real component is the one made private.
  fs::path path = dir.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  std::error_code ec;
  // Parents get default permissions; only the final component goes through createPrivateDirectory.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) return ec;
  return createPrivateDirectory(path);
}

Result<fs::path> ensureDataDir(const fs::path& base) {
  const fs::path dir = base / kDataDirName;
  const std::error_code ec = CreatePrivateDirectories(dir);
  if (ec) return Fail("create data directory " + dir.string() + ": " + ec.message());
  // Runs after creation because the renames need the target directory to exist.
  migrateMisplacedClipsDB(dir);
  return dir;
}

void migrateMisplacedClipsDB(const fs::path& dataDir) {
  const fs::path base = dataDir.parent_path();
  std::error_code ec;  // a failed query counts as "absent"
  // A failed query reads as false. When the data directory's copy cannot be checked, migration
  // proceeds; when the base's copy cannot be checked, it returns.
  if (fs::exists(dataDir / "clips.db", ec) || !fs::exists(base / "clips.db", ec)) return;
  // The WAL and shared-memory companions move with the database so changes still held in the WAL
  // stay with it. Each rename is independent, and a missing companion is skipped.
  for (const char* name : {"clips.db", "clips.db-wal", "clips.db-shm"}) {
    if (fs::exists(base / name, ec)) fs::rename(base / name, dataDir / name, ec);
  }
}

Result<fs::path> DataDirPath() {
  const std::optional<fs::path> base = resolveBaseDir(systemEnvironment());
  if (!base) return Fail("local data directory not found");
  return *base / kDataDirName;
}

Result<fs::path> DataDir() {
  // Resolved once: the data of a running program does not move with its environment.
  static const std::optional<fs::path> base = resolveBaseDir(systemEnvironment());
  if (!base) return Fail("local data directory not found");
  return ensureDataDir(*base);
}

}  // namespace kv::store
