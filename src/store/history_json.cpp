// The history export document and its import.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <unordered_map>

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

// Reads an export document as it streams by, without building it in memory.
// Keys are matched to fields without regard to letter case; unknown keys
// are ignored; of several keys naming one field the last in the document
// wins. Any other shape fails the whole document.
class DocumentReader final : public nlohmann::json_sax<json> {
 public:
  std::vector<Store::ImportItem> items;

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
      if (depth_ == 2) items.emplace_back();
      ++depth_;
      return true;
    }
    return enterUnknown();
  }
  bool end_object() override {
    if (skipping_ > 0) return --skipping_, true;
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (skipping_ > 0) return ++skipping_;
    if (depth_ == 1 && field_ == Field::Clips) {
      items.clear();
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

  bool scalar(Kind kind) {
    if (skipping_ > 0) return true;
    switch (depth_) {
      case 0: return kind == Kind::Null;  // a null document holds no clips
      case 1: return rootValue(kind);
      case 2:  // an element of the clips array
        if (kind != Kind::Null) return false;
        items.emplace_back();
        return true;
      default: return clipValue(kind, items.back());
    }
  }

  bool rootValue(Kind kind) {
    switch (field_) {
      case Field::Integer: return kind == Kind::Null || kind == Kind::Integer;
      case Field::Clips:
        if (kind != Kind::Null) return false;
        items.clear();
        return true;
      default: return true;
    }
  }

  bool clipValue(Kind kind, Store::ImportItem& item) {
    switch (field_) {
      case Field::Content:
        if (kind != Kind::Null && kind != Kind::String) return false;
        item.content = kind == Kind::String ? std::move(text_) : std::string();
        return true;
      case Field::Pinned:
        if (kind != Kind::Null && kind != Kind::Bool) return false;
        item.pinned = kind == Kind::Bool && flag_;
        return true;
      case Field::CreatedAt:
        if (kind != Kind::Null && kind != Kind::Integer) return false;
        item.createdAt = kind == Kind::Integer ? std::optional(integer_) : std::nullopt;
        return true;
      default: return true;
    }
  }

  int depth_ = 0;     // 1: the document object, 2: the clips array, 3: a clip
  int skipping_ = 0;  // open containers of an ignored value
  Field field_ = Field::Unknown;
  bool flag_ = false;
  int64_t integer_ = 0;
  std::string text_;
};

// The JSON reader takes a NUL byte for the end of its input. A valid
// document holds none (strings escape control characters), so one means
// trailing bytes or a corrupt file: this buffer notes it as it reads.
class NulWatchingBuffer final : public std::streambuf {
 public:
  explicit NulWatchingBuffer(std::streambuf& source) : source_(source) {}
  bool sawNul() const { return sawNul_; }

 protected:
  int_type underflow() override {
    const auto n = source_.sgetn(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    if (n <= 0) return traits_type::eof();
    if (std::memchr(chunk_.data(), '\0', static_cast<size_t>(n)) != nullptr) sawNul_ = true;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::streambuf& source_;
  std::array<char, 64 * 1024> chunk_{};
  bool sawNul_ = false;
};

// The document's clips; nullopt when it is not a valid export. The whole
// input must be the one JSON value: trailing bytes, a NUL among them, fail.
std::optional<std::vector<Store::ImportItem>> decodeDocument(std::string_view document) {
  if (document.find('\0') != std::string_view::npos) return std::nullopt;
  DocumentReader reader;
  if (!json::sax_parse(document.begin(), document.end(), &reader, json::input_format_t::json, /*strict=*/true)) {
    return std::nullopt;
  }
  return std::move(reader.items);
}

std::optional<std::vector<Store::ImportItem>> decodeDocument(std::istream& in) {
  NulWatchingBuffer watched(*in.rdbuf());
  std::istream input(&watched);
  DocumentReader reader;
  if (!json::sax_parse(input, &reader, json::input_format_t::json, /*strict=*/true) || watched.sawNul()) {
    return std::nullopt;
  }
  return std::move(reader.items);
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
  auto clips = decodeDocument(document);
  if (!clips) return Fail(std::string(i18n::Text(i18n::Msg::ImportInvalidJSON, UserLanguage())));
  return importItems(std::move(*clips));
}

Result<ImportResult> Store::ImportHistoryFile(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) return Fail("cannot open " + file.string());
  if (size > kImportLimitBytes) return Fail(importTooLargeMessage());
  auto clips = decodeDocument(in);
  if (in.bad()) return Fail("cannot read " + file.string());
  if (!clips) return Fail(std::string(i18n::Text(i18n::Msg::ImportInvalidJSON, UserLanguage())));
  return importItems(std::move(*clips));
}

// One row to store: every document clip with the same text merges into it.
struct ImportRow {
  std::string content;
  std::string hash;
  int64_t createdAt = 0;
  bool pinned = false;
  int64_t items = 0;
};

namespace {

// Trims, drops empty texts and merges repeats, oldest first. A plausible
// createdAt (from 2000 to now) places the clip by its time; the others take
// the import's time, and the insertion order (ids) keeps them in document
// order, which is newest first.
std::vector<ImportRow> prepareRows(std::vector<Store::ImportItem>& items, int64_t now, ImportResult& result) {
  std::vector<ImportRow> rows;
  std::unordered_map<std::string, size_t> byHash;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const auto trimmed = utf8::TrimSpace(it->content);
    if (trimmed.empty()) {
      ++result.skipped;
      continue;
    }
    const bool plausible = it->createdAt && *it->createdAt >= kYear2000 && *it->createdAt <= now;
    const int64_t at = plausible ? *it->createdAt : now;
    auto hash = HashContent(trimmed);
    auto [slot, fresh] = byHash.try_emplace(hash, rows.size());
    if (fresh) {
      rows.push_back({std::string(trimmed), std::move(hash), at, it->pinned, 1});
    } else {
      ImportRow& row = rows[slot->second];
      row.createdAt = std::max(row.createdAt, at);
      row.pinned = row.pinned || it->pinned;
      ++row.items;
    }
  }
  return rows;
}

}  // namespace

// One transaction: after a crash or an error the import is all there or
// not at all. The history limit then keeps the newest clips of all, and the
// imported ones it dropped are counted.
Result<ImportResult> Store::importItems(std::vector<ImportItem> items) {
  if (items.empty()) return Fail(std::string(i18n::Text(i18n::Msg::ImportNoEntries, UserLanguage())));
  ImportResult result;
  const auto rows = prepareRows(items, clock_.NowUnix(), result);
  items.clear();
  std::vector<bool> sensitive(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) sensitive[i] = secrets::ContainsSecret(rows[i].content);

  return withConnection([&](Db& db) -> Result<ImportResult> {
    auto imported = importRowsLocked(db, rows, sensitive);
    if (!imported) {
      rowCount_.reset();
      return Fail(imported.error());
    }
    result.imported = *imported;
    result.dropped = [&] {
      int64_t total = 0;
      for (const auto& row : rows) total += row.items;
      return total - *imported;
    }();
    indexBacklogAtOnceLocked(/*mergeAll=*/false);
    return result;
  });
}

Result<int64_t> Store::importRowsLocked(Db& db, std::span<const ImportRow> rows, const std::vector<bool>& sensitive) {
  // The whole import is one transaction, far larger than the default page
  // cache: spilled pages would be written to the log and read back from it
  // over and over.
  (void)db.Exec("PRAGMA cache_size=-131072");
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
  auto lastOldId = queryInt(db, "SELECT coalesce(max(id), 0) FROM clips", {});
  if (!lastOldId) return Fail(lastOldId.error());
  if (ftsReady_) {
    if (auto ok = backlog::Open(db, *lastOldId); !ok) return Fail(ok.error());
  }
  if (auto ok = insertImportRowsLocked(db, rows, sensitive); !ok) return Fail(ok.error());
  rowCount_.reset();
  if (auto ok = trimToLimitLocked(maxHistory_.load()); !ok) return Fail(ok.error());
  if (ftsReady_) {
    if (auto ok = backlog::Seal(db); !ok) return Fail(ok.error());
  }
  auto kept = queryInt(db, "SELECT coalesce(sum(items), 0) FROM temp.import_rows WHERE id IN (SELECT id FROM clips)", {});
  if (!kept) return Fail(kept.error());
  if (auto ok = tx->Commit(); !ok) return Fail(ok.error());
  return *kept;
}

// A clip already stored takes the newer time and the pin; a new one is
// inserted. Each row's id and document count go to temp.import_rows.
Result<> Store::insertImportRowsLocked(Db& db, std::span<const ImportRow> rows, const std::vector<bool>& sensitive) {
  auto lookup = db.Prepare("SELECT id FROM clips WHERE content_hash = ? ORDER BY id DESC LIMIT 1");
  auto update = db.Prepare(
      "UPDATE clips SET created_at = MAX(created_at, ?), pinned = MAX(pinned, ?), is_sensitive = MAX(is_sensitive, ?) "
      "WHERE id = ?");
  auto insert = db.Prepare(
      "INSERT INTO clips (content, content_hash, created_at, pinned, source, is_sensitive) VALUES (?, ?, ?, ?, ?, ?)");
  auto remember = db.Prepare("INSERT OR REPLACE INTO temp.import_rows (id, items) VALUES (?, ?)");
  for (auto* stmt : {&lookup, &update, &insert, &remember}) {
    if (!*stmt) return Fail(stmt->error());
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const ImportRow& row = rows[i];
    auto found = lookup->Bind(1, row.hash).Step();
    if (!found) return Fail(found.error());
    int64_t id = 0;
    if (*found) {
      id = lookup->Int(0);
      lookup->Reset();
      update->Bind(1, row.createdAt).Bind(2, int64_t{row.pinned}).Bind(3, int64_t{sensitive[i]}).Bind(4, id);
      if (auto ok = update->Run(); !ok) return Fail(ok.error());
      update->Reset();
    } else {
      lookup->Reset();
      insert->Bind(1, row.content).Bind(2, row.hash).Bind(3, row.createdAt).Bind(4, int64_t{row.pinned});
      insert->Bind(5, kSourceImport).Bind(6, int64_t{sensitive[i]});
      if (auto ok = insert->Run(); !ok) return Fail(ok.error());
      insert->Reset();
      id = db.LastInsertRowid();
    }
    if (auto ok = remember->Bind(1, id).Bind(2, row.items).Run(); !ok) return Fail(ok.error());
    remember->Reset();
  }
  return {};
}

}  // namespace kv::store
