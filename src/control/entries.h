#pragma once
// The history and the program as the commands show them, read from any open store: the running
// program's, or one opened read-only while no program runs. The JSON form of
// an entry is part of the command line's documented output:
//
//   {"id":42,"text":"…","createdAt":"2026-05-01T08:30:00Z","lastUsedAt":null,
//    "useCount":0,"pinned":false,"secret":false}
//
// A secret's text is masked unless revealed.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "shell/json.h"
#include "store/clip.h"

namespace kv::store {
class Store;
}

namespace kv::control {

inline constexpr int64_t kDefaultListLimit = 50;

// Unix seconds as ISO 8601 UTC, "2026-05-01T08:30:00Z".
std::string IsoTimeUTC(int64_t unixSeconds);

shell::Json EntryJson(const store::Clip& clip, bool reveal);

// `args`: "limit" (default 50), "pinned" (the pinned entries only), "query"
// (a search, as the panel's), "reveal". An array of entries, newest first.
Result<shell::Json> ListEntries(store::Store& store, const shell::Json& args);

// The entry with its exact text; NotFound for an unknown id.
Result<shell::Json> GetEntry(store::Store& store, int64_t id);

// {"running", "dataDir", "version", "session", "entries", "pinned"}; the
// counts only with a store that answers.
shell::Json StatusJson(bool running, const std::filesystem::path& dataDir, store::Store* store);

}  // namespace kv::control
