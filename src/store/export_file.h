#pragma once
// Writing an export without ever leaving a half-written file in its place.

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace kv::store {

// Writes the text to a temporary file beside the target (owner-only on
// POSIX: it holds every clip in the clear), flushes it to disk and renames
// it over the target. On any failure the target is untouched and the
// temporary file removed.
Result<> WriteFileReplacing(const std::filesystem::path& target, std::string_view text);

}  // namespace kv::store
