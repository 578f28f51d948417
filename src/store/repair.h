#pragma once
// A damaged database file, found at open: a bounded structural check, the
// file moved aside with its write-ahead log, and the rows SQLite can still
// read carried into the new database. A damaged page costs the rows on it,
// not the ones behind it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kv::store {

class Db;

// What the open found and saved.
struct Repair {
  std::string finding;                // what the check reported
  std::filesystem::path keptAside;    // the damaged file, "clips.db.damaged-<time>"
  int64_t savedClips = 0;
};

// Notes damage found while the file is in use, for the next open.
void NoteDamage(const std::filesystem::path& file, std::string_view finding);

// The damage noted or found by a bounded check; none when the file is sound,
// missing or empty, or too large to check within the bound (the idle check
// covers it). An error when the file cannot be opened at all.
Result<std::optional<std::string>> FindDamage(const std::filesystem::path& file);

// Moves the file and its write-ahead log to "<file>.damaged-<UTC time>",
// keeping them paired, and clears the note of its damage; the new path of
// the file.
Result<std::filesystem::path> MoveAside(const std::filesystem::path& file, int64_t nowUnix);

// Copies the readable clips and settings of the damaged file into `fresh`,
// a migrated database; the number of clips saved.
Result<int64_t> CarryOver(const std::filesystem::path& damaged, Db& fresh);

}  // namespace kv::store
