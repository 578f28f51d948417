/*
 * Adds to a SQLite connection a full-text tokenizer and a two-argument SQL function, and both
 * compare text after folding it with fold. The tokenizer folds each text while keeping, for each
 * folded character, the source byte it came from. It re-encodes the folded characters as UTF-8 and
 * reports every three consecutive ones as a token carrying source offsets.
 */
#include "store/search_folding.h"

#include <sqlite3.h>

#include <string>

#include "base/fold.h"
#include "base/utf8.h"
#include "store/db.h"

namespace kv::store {
namespace {

using TokenCallback = int (*)(void* context, int flags, const char* token, int size, int start, int end);

// No options and no state.
int createTokenizer(void*, const char**, int argc, Fts5Tokenizer** out) {
  // One static int serves as the non-null handle for every instance. Nothing is stored in it, so
  // deleteTokenizer has nothing to free.
  static int instance = 0;
  *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
  return argc == 0 ? SQLITE_OK : SQLITE_ERROR;
}

void deleteTokenizer(Fts5Tokenizer*) {}

// Each token is three folded characters; its offsets are the source bytes
// of the characters they came from.
int tokenize(Fts5Tokenizer*, void* context, int, const char* text, int size, TokenCallback token) {
  const fold::Mapped folded = fold::TextMapped(std::string_view(text, static_cast<size_t>(size)));
  const size_t count = folded.chars.size();
  if (count < 3) return SQLITE_OK;
  std::string bytes;
  std::vector<uint32_t> at;  // byte offset of each folded character in bytes
  at.reserve(count + 1);
  for (char32_t c : folded.chars) {
    at.push_back(static_cast<uint32_t>(bytes.size()));
    utf8::AppendCodePoint(bytes, c);
  }
  // The extra entry makes at[k + 3] valid for the last trigram: five folded characters give six
  // offsets and trigrams at k = 0, 1 and 2.
  at.push_back(static_cast<uint32_t>(bytes.size()));
  // The source end of folded character k: where the next source character starts.
  auto sourceEnd = [&](size_t k) {
    // Several folded characters can share one source character. Skipping them finds where the next
    // source character starts, and at the end of the text this reads folded.from[count].
    size_t next = k + 1;
    while (next < count && folded.from[next] == folded.from[k]) ++next;
    return static_cast<int>(folded.from[next]);
  };
  for (size_t k = 0; k + 3 <= count; ++k) {
    const int rc = token(context, 0, bytes.data() + at[k], static_cast<int>(at[k + 3] - at[k]),
                         static_cast<int>(folded.from[k]), sourceEnd(k + 2));
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

constexpr fts5_tokenizer kTokenizer{createTokenizer, deleteTokenizer, tokenize};

std::string_view textArgument(sqlite3_value* value) {
  const auto* text = sqlite3_value_text(value);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value))};
}

void holds(sqlite3_context* result, int, sqlite3_value** argv) {
  // A NULL text or a NULL word yields SQL NULL rather than false.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(result);
    return;
  }
  const std::string_view word = textArgument(argv[1]);
  sqlite3_result_int(result, fold::Text(textArgument(argv[0])).find(word) != std::string::npos);
}

}  // namespace

Result<> AddSearchFolding(Db& db) {
  if (auto ok = db.AddFullTextTokenizer(kFoldedTrigrams.data(), kTokenizer); !ok) return ok;
  return db.AddFunction(kHolds.data(), 2, holds);
}

}  // namespace kv::store
