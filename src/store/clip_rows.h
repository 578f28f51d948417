#pragma once
// The column list that every clip query selects, and its reading into a Clip.

#include <initializer_list>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "store/clip.h"
#include "store/db.h"

namespace kv::store {

// Selected from the clips table under the alias c.
inline constexpr const char* kClipColumns =
    "c.id, c.content, c.content_hash, c.created_at, c.last_used_at, c.use_count, c.pinned, c.source, "
    "c.is_sensitive";

// Orders like (created_at, id) and is unique while ids of one second differ
// by less than 2^22; the full-text index uses it as its rowid.
inline constexpr const char* kRecencyKey = "c.created_at * 4194304 + c.id % 4194304";

Clip scanClip(const Stmt& row);

// The first column of the first row; 0 when there is none.
using SqlParam = std::variant<int64_t, std::string_view>;
Result<int64_t> queryInt(Db& db, std::string_view sql, std::initializer_list<SqlParam> params);

// Reads every remaining row of the statement.
Result<std::vector<Clip>> scanClips(Stmt& stmt);

}  // namespace kv::store
