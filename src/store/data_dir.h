#pragma once
// The per-user data directory that holds "clips.db" and "kelvarine.log".

#include <filesystem>

#include "base/error.h"

namespace kv::store {

// Resolves the base directory, creates <base>/Kelvarine and moves a database
// left directly in the base directory by older builds into it.
Result<std::filesystem::path> DataDir();

}  // namespace kv::store
