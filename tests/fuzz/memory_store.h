#pragma once
// A Store whose database lives in memory: SQLite's "memdb" file system is made
// the default before the store opens, so the fuzzers touch no disk but the
// store's empty placeholder file.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sqlite3.h>
#include <unistd.h>

#include "base/clock.h"
#include "store/store.h"

namespace kv::fuzz {

inline std::unique_ptr<store::Store> OpenMemoryStore(const Clock& clock) {
  sqlite3_vfs* memory = sqlite3_vfs_find("memdb");
  if (memory == nullptr || sqlite3_vfs_register(memory, /*makeDefault=*/1) != SQLITE_OK) std::abort();
  std::string dir = (std::filesystem::temp_directory_path() / "kv-fuzz-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  auto opened = store::Store::Open(dir, clock);
  if (!opened) std::abort();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return std::move(*opened);
}

}  // namespace kv::fuzz
