// The history export document and its import.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <streambuf>

#include "base/utf8.h"
#include "i18n/texts.h"
#include "secrets/detect.h"
#include "store/clip_rows.h"
#include "store/db.h"
#include "store/search_backlog.h"
#include "store/store.h"

namespace kv::store {
namespace {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;


// Characters a browser could read as markup, and the two line separators
// that end a JavaScript string, are written as \u escapes. They only occur
// inside strings, so replacing them in the encoded text is exact.
std::string escapeForHTML(const std::string& encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < encoded.size() && encoded[i + 1] == '\x80' &&
               (encoded[i + 2] == '\xA8' || encoded[i + 2] == '\xA9')) {
      out += encoded[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

constexpr int64_t kYear2000 = 946'684'800;

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads an export document as it streams by, without building it in memory:
// each clip goes to the sink as soon as it is complete. Keys are matched to
// fields without regard to letter case; unknown keys are ignored; of several
// keys naming one field the last in the document wins, so for "clips" only
// the value chosen by `clipsValue` (counted from 0) reaches the sink. Any
// other shape fails the whole document.
class DocumentReader final : public nlohmann::json_sax<json> {
 public:
  using Sink = std::function<bool(Store::ImportItem&& item)>;
  DocumentReader(Sink sink, std::optional<int> clipsValue) : sink_(std::move(sink)), wanted_(clipsValue) {}

  // The "clips" values seen, and the clips of the last one.
  int ClipsValues() const { return clipsValues_; }
  int64_t ClipsInLast() const { return clipsInLast_; }

  bool null() override { return scalar(Kind::Null); }
  bool boolean(bool value) override {
    flag_ = value;
    return scalar(Kind::Bool);
  }
  bool number_integer(number_integer_t value) override {
    integer_ = value;
    return scalar(Kind::Integer);
  }
  bool number_unsigned(number_unsigned_t value) override {
    integer_ = value > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
    return scalar(Kind::Integer);
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
  bool string(string_t& value) override {
    text_ = std::move(value);
    return scalar(Kind::String);
  }
  bool binary(binary_t&) override { return scalar(Kind::Other); }

  bool start_object(std::size_t) override {
    if (skipping_ > 0) return ++skipping_;
    if (depth_ == 0 || (depth_ == 2)) {
      if (depth_ == 2) clip_ = {};
      ++depth_;
      return true;
    }
    return enterUnknown();
  }
  bool end_object() override {
    if (skipping_ > 0) return --skipping_, true;
    --depth_;
    return depth_ != 2 || emit();
  }
  bool start_array(std::size_t) override {
    if (skipping_ > 0) return ++skipping_;
    if (depth_ == 1 && field_ == Field::Clips) {
      startClipsValue();
      ++depth_;
      return true;
    }
    return enterUnknown();
  }
  bool end_array() override {
    if (skipping_ > 0) return --skipping_, true;
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (skipping_ > 0) return true;
    static constexpr std::pair<std::string_view, Field> kRoot[] = {
        {"version", Field::Integer}, {"exportedAt", Field::Integer}, {"clips", Field::Clips}};
    static constexpr std::pair<std::string_view, Field> kClip[] = {
        {"content", Field::Content}, {"pinned", Field::Pinned}, {"createdAt", Field::CreatedAt}};
    field_ = Field::Unknown;
    for (const auto& [known, field] : depth_ == 1 ? std::span(kRoot) : std::span(kClip)) {
      if (equalFold(name, known)) field_ = field;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind { Null, Bool, Integer, String, Other };
  enum class Field { Unknown, Integer, Clips, Content, Pinned, CreatedAt };

  // An object or array: allowed only as the value of an unknown key.
  bool enterUnknown() {
    if ((depth_ != 1 && depth_ != 3) || field_ != Field::Unknown) return false;
    skipping_ = 1;
    return true;
  }

  void startClipsValue() {
    current_ = clipsValues_++;
    clipsInLast_ = 0;
  }

  bool emit() {
    ++clipsInLast_;
    if (current_ != wanted_) return true;
    return sink_(std::move(clip_));
  }

  bool scalar(Kind kind) {
    if (skipping_ > 0) return true;
    switch (depth_) {
      case 0: return kind == Kind::Null;  // a null document holds no clips
      case 1: return rootValue(kind);
      case 2:  // an element of the clips array
        if (kind != Kind::Null) return false;
        clip_ = {};
        return emit();
      default: return clipValue(kind);
    }
  }

  bool rootValue(Kind kind) {
    switch (field_) {
      case Field::Integer: return kind == Kind::Null || kind == Kind::Integer;
      case Field::Clips:
        if (kind != Kind::Null) return false;
        startClipsValue();
        return true;
      default: return true;
    }
  }

  bool clipValue(Kind kind) {
    switch (field_) {
      case Field::Content:
        if (kind != Kind::Null && kind != Kind::String) return false;
        clip_.content = kind == Kind::String ? std::move(text_) : std::string();
        return true;
      case Field::Pinned:
        if (kind != Kind::Null && kind != Kind::Bool) return false;
        clip_.pinned = kind == Kind::Bool && flag_;
        return true;
      case Field::CreatedAt:
        if (kind != Kind::Null && kind != Kind::Integer) return false;
        clip_.createdAt = kind == Kind::Integer ? std::optional(integer_) : std::nullopt;
        return true;
      default: return true;
    }
  }

  Sink sink_;
  std::optional<int> wanted_;
  std::optional<int> current_;  // the "clips" value being read
  int clipsValues_ = 0;
  int64_t clipsInLast_ = 0;
  Store::ImportItem clip_;
  int depth_ = 0;     // 1: the document object, 2: the clips array, 3: a clip
  int skipping_ = 0;  // open containers of an ignored value
  Field field_ = Field::Unknown;
  bool flag_ = false;
  int64_t integer_ = 0;
  std::string text_;
};

// The document in memory, read like a file.
class MemoryBuffer final : public std::streambuf {
 public:
  explicit MemoryBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }

 protected:
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    if (pos < 0 || pos > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + off_type(pos), egptr());
    return pos;
  }
};

// What the reader takes from the source, watched on the way:
// - The JSON reader takes a NUL byte for the end of its input. A valid
//   document holds none (strings escape control characters), so one means
//   trailing bytes or a corrupt file.
// - The JSON reader holds a whole string before handing it on: a string
//   longer than the bound ends the input, so that memory stays bounded
//   whatever the document holds.
class WatchedBuffer final : public std::streambuf {
 public:
  explicit WatchedBuffer(std::streambuf& source) : source_(source) {}
  bool sawNul() const { return sawNul_; }
  bool sawLongString() const { return sawLongString_; }

 protected:
  int_type underflow() override {
    if (sawLongString_) return traits_type::eof();
    const auto n = source_.sgetn(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    if (n <= 0) return traits_type::eof();
    const auto bytes = std::span(chunk_.data(), static_cast<size_t>(n));
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) sawNul_ = true;
    watchStrings(bytes);
    if (sawLongString_) return traits_type::eof();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  void watchStrings(std::span<const char> bytes) {
    for (const char c : bytes) {
      if (!inString_) {
        if (c == '"') inString_ = true, stringBytes_ = 0;
        continue;
      }
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
        continue;
      }
      if (++stringBytes_ > kImportStringLimitBytes) {
        sawLongString_ = true;
        return;
      }
    }
  }

  std::streambuf& source_;
  std::array<char, 64 * 1024> chunk_{};
  bool sawNul_ = false;
  bool sawLongString_ = false;
  bool inString_ = false;
  bool escaped_ = false;
  size_t stringBytes_ = 0;
};

enum class Read { Ok, Invalid, StringTooLong };

// One pass over the whole document; the whole input must be the one JSON
// value: trailing bytes, a NUL among them, fail.
Read readDocument(std::streambuf& source, DocumentReader& reader) {
  if (source.pubseekpos(0, std::ios::in) != std::streampos(0)) return Read::Invalid;
  WatchedBuffer watched(source);
  std::istream input(&watched);
  const bool parsed = json::sax_parse(input, &reader, json::input_format_t::json, /*strict=*/true);
  if (watched.sawLongString()) return Read::StringTooLong;
  return parsed && !watched.sawNul() ? Read::Ok : Read::Invalid;
}

}  // namespace

// The newest maxHistory clips and every pinned clip, newest first.
Result<std::string> Store::ExportHistoryJSON(bool pinnedOnly) {
  const int64_t limit = maxHistory_.load() > 0 ? maxHistory_.load() : kDefaultMaxHistory;
  auto clips = withConnection([&](Db& db) -> Result<std::vector<Clip>> {
    auto stmt = db.Prepare(fmt::format(
        "SELECT {} FROM clips c WHERE c.pinned = 1 OR (? = 0 AND c.id IN "
        "(SELECT id FROM clips ORDER BY created_at DESC, id DESC LIMIT ?)) ORDER BY c.created_at DESC, c.id DESC",
        kClipColumns));
    if (!stmt) return Fail(stmt.error());
    stmt->Bind(1, int64_t{pinnedOnly}).Bind(2, limit);
    return scanClips(*stmt);
  });
  if (!clips) return Fail(clips.error());

  ordered_json doc;
  doc["version"] = 1;
  doc["exportedAt"] = clock_.NowUnix();
  ordered_json list = ordered_json::array();
  for (const auto& clip : *clips) {
    ordered_json item;
    item["content"] = clip.Content;
    item["pinned"] = clip.Pinned;
    if (clip.CreatedAt != 0) item["createdAt"] = clip.CreatedAt;
    list.push_back(std::move(item));
  }
  doc["clips"] = list.empty() ? ordered_json(nullptr) : std::move(list);
  return escapeForHTML(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string Store::importTooLargeMessage() {
  return i18n::Format(i18n::Msg::ImportTooLarge, UserLanguage(), kImportLimitBytes >> 20);
}

Result<ImportResult> Store::ImportHistoryJSON(std::string_view document) {
  if (document.size() > kImportLimitBytes) return Fail(importTooLargeMessage());
  MemoryBuffer buffer(document);
  return importDocument(buffer);
}

Result<ImportResult> Store::ImportHistoryFile(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  std::filebuf buffer;
  if (ec || buffer.open(file, std::ios::in | std::ios::binary) == nullptr) return Fail("cannot open " + file.string());
  if (size > kImportLimitBytes) return Fail(importTooLargeMessage());
  return importDocument(buffer);
}

// Two passes, so that nothing but the clip at hand is held: the first checks
// the whole document and counts its clips, the second stores each clip as
// it is read. Knowing the count, the second gives the clips their ids from
// the newest down, as if they had been added oldest first.
Result<ImportResult> Store::importDocument(std::streambuf& source) {
  const std::string language = UserLanguage();
  auto failed = [&](Read read) {
    if (read == Read::StringTooLong) {
      return Fail(i18n::Format(i18n::Msg::ImportEntryTooLarge, language, kImportStringLimitBytes >> 20));
    }
    return Fail(std::string(i18n::Text(i18n::Msg::ImportInvalidJSON, language)));
  };
  DocumentReader scan(nullptr, std::nullopt);
  if (const Read read = readDocument(source, scan); read != Read::Ok) return failed(read);
  if (scan.ClipsInLast() == 0) return Fail(std::string(i18n::Text(i18n::Msg::ImportNoEntries, language)));

  return withConnection([&](Db& db) -> Result<ImportResult> {
    ImportResult result;
    // Read again, the file may have changed since it was checked.
    auto imported = importLocked(db, source, {.clipsValue = scan.ClipsValues() - 1,
                                              .clips = scan.ClipsInLast(),
                                              .invalid = failed(Read::Invalid).error()},
                                 result);
    rowCount_.reset();
    if (!imported) return Fail(imported.error());
    indexBacklogAtOnceLocked(/*mergeAll=*/false);
    return result;
  });
}

namespace {

// The statements that store one document clip: a clip already stored takes
// the newer time and the pin; a new one is inserted. Each row's id and
// document count go to temp.import_rows.
class ImportWriter {
 public:
  static Result<ImportWriter> Prepare(Db& db) {
    auto lookup = db.Prepare("SELECT id FROM clips WHERE content_hash = ? ORDER BY id DESC LIMIT 1");
    auto update = db.Prepare(
        "UPDATE clips SET created_at = MAX(created_at, ?), pinned = MAX(pinned, ?), "
        "is_sensitive = MAX(is_sensitive, ?) WHERE id = ?");
    auto insert = db.Prepare(
        "INSERT INTO clips (id, content, content_hash, created_at, pinned, source, is_sensitive) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    auto remember = db.Prepare(
        "INSERT INTO temp.import_rows (id, items) VALUES (?, 1) ON CONFLICT (id) DO UPDATE SET items = items + 1");
    for (auto* stmt : {&lookup, &update, &insert, &remember}) {
      if (!*stmt) return Fail(stmt->error());
    }
    return ImportWriter(std::move(*lookup), std::move(*update), std::move(*insert), std::move(*remember));
  }

  // `id` is the clip's place when it is new.
  Result<> Add(std::string_view trimmed, int64_t createdAt, bool pinned, int64_t id) {
    const std::string hash = HashContent(trimmed);
    const int64_t sensitive = secrets::ContainsSecret(trimmed) ? 1 : 0;
    auto found = lookup_.Bind(1, hash).Step();
    if (!found) return Fail(found.error());
    if (*found) {
      id = lookup_.Int(0);
      lookup_.Reset();
      update_.Bind(1, createdAt).Bind(2, int64_t{pinned}).Bind(3, sensitive).Bind(4, id);
      if (auto ok = update_.Run(); !ok) return ok;
      update_.Reset();
    } else {
      lookup_.Reset();
      insert_.Bind(1, id).Bind(2, trimmed).Bind(3, hash).Bind(4, createdAt).Bind(5, int64_t{pinned});
      insert_.Bind(6, kSourceImport).Bind(7, sensitive);
      if (auto ok = insert_.Run(); !ok) return ok;
      insert_.Reset();
    }
    auto ok = remember_.Bind(1, id).Run();
    remember_.Reset();
    return ok;
  }

 private:
  ImportWriter(Stmt lookup, Stmt update, Stmt insert, Stmt remember)
      : lookup_(std::move(lookup)), update_(std::move(update)), insert_(std::move(insert)), remember_(std::move(remember)) {}
  Stmt lookup_;
  Stmt update_;
  Stmt insert_;
  Stmt remember_;
};

}  // namespace

// One transaction: after a crash or an error the import is all there or
// not at all. The history limit then keeps the newest clips of all, and the
// imported ones it dropped are counted.
Result<> Store::importLocked(Db& db, std::streambuf& source, const ImportPass& pass, ImportResult& result) {
  // Pages of the transaction beyond the default cache spill to the log and
  // are read back: a larger cache, bounded, keeps that rare.
  (void)db.Exec("PRAGMA cache_size=-32768");
  struct RestoreCache {
    Db& db;
    ~RestoreCache() { (void)db.Exec("PRAGMA cache_size=-2000"); }
  } restore{db};
  auto tx = Transaction::Begin(db, /*immediate=*/true);
  if (!tx) return Fail(tx.error());
  if (auto ok = db.Exec("CREATE TEMP TABLE IF NOT EXISTS import_rows (id INTEGER PRIMARY KEY, items INTEGER NOT NULL);"
                        "DELETE FROM temp.import_rows");
      !ok) {
    return Fail(ok.error());
  }
  // New rows wait for the index in the backlog, which the idle task works
  // through after the commit: indexed in the import's transaction, they
  // held the database (and every capture) for most of its time.
  auto lastOldId = queryInt(db, "SELECT max(coalesce((SELECT max(id) FROM clips), 0), "
                                "coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'clips'), 0))", {});
  if (!lastOldId) return Fail(lastOldId.error());
  if (ftsReady_) {
    if (auto ok = backlog::Open(db, *lastOldId); !ok) return Fail(ok.error());
  }
  auto writer = ImportWriter::Prepare(db);
  if (!writer) return Fail(writer.error());

  // A plausible createdAt (from 2000 to now) places the clip by its time;
  // the others take the import's time, and the ids keep them in document
  // order, which is newest first.
  const int64_t now = clock_.NowUnix();
  int64_t index = 0;
  int64_t stored = 0;
  std::optional<Error> failure;
  DocumentReader reader(
      [&](ImportItem&& item) {
        const int64_t id = *lastOldId + pass.clips - index++;
        const auto trimmed = utf8::TrimSpace(item.content);
        if (trimmed.empty()) {
          ++result.skipped;
          return true;
        }
        const bool plausible = item.createdAt && *item.createdAt >= kYear2000 && *item.createdAt <= now;
        if (auto ok = writer->Add(trimmed, plausible ? *item.createdAt : now, item.pinned, id); !ok) {
          failure = ok.error();
          return false;
        }
        ++stored;
        return true;
      },
      pass.clipsValue);
  const Read read = readDocument(source, reader);
  if (failure) return Fail(*failure);
  if (read != Read::Ok || index != pass.clips) return Fail(pass.invalid);

  rowCount_.reset();
  if (auto ok = trimToLimitLocked(maxHistory_.load()); !ok) return Fail(ok.error());
  if (ftsReady_) {
    if (auto ok = backlog::Seal(db); !ok) return Fail(ok.error());
  }
  auto kept = queryInt(db, "SELECT coalesce(sum(items), 0) FROM temp.import_rows WHERE id IN (SELECT id FROM clips)", {});
  if (!kept) return Fail(kept.error());
  if (auto ok = tx->Commit(); !ok) return Fail(ok.error());
  result.imported = *kept;
  result.dropped = stored - *kept;
  return {};
}

}  // namespace kv::store
