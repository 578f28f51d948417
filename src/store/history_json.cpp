// The history export document and its import.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>

#include "base/utf8.h"
#include "secrets/detect.h"
#include "store/db.h"
#include "store/store.h"

namespace kv::store {
namespace {

constexpr size_t kImportBatch = 500;

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

constexpr const char* kErrTooLarge = "导入文件过大（上限 {} MiB）";
constexpr const char* kErrInvalidJSON = "无效的 JSON 格式";
constexpr const char* kErrNoClips = "导入文件中没有条目";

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

// Object members are matched to fields without regard to letter case;
// unknown members are ignored and the last of several matches wins.
const json* member(const json& object, std::string_view name) {
  const json* found = nullptr;
  for (const auto& [key, value] : object.items()) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      found = &value;
    }
  }
  return found;
}

bool isIntegerOrNull(const json* value) {
  return value == nullptr || value->is_null() || value->is_number_integer() || value->is_number_unsigned();
}

// Decodes the document's shape; nullopt when it is not a valid export.
std::optional<std::vector<Store::ImportItem>> decodeDocument(std::string_view document) {
  const json root = json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return std::nullopt;
  std::vector<Store::ImportItem> clips;
  if (root.is_null()) return clips;
  if (!root.is_object()) return std::nullopt;
  if (!isIntegerOrNull(member(root, "version")) || !isIntegerOrNull(member(root, "exportedAt"))) return std::nullopt;

  const json* list = member(root, "clips");
  if (list == nullptr || list->is_null()) return clips;
  if (!list->is_array()) return std::nullopt;
  for (const auto& item : *list) {
    Store::ImportItem clip;
    if (item.is_null()) {
      clips.push_back(clip);
      continue;
    }
    if (!item.is_object()) return std::nullopt;
    const json* content = member(item, "content");
    const json* pinned = member(item, "pinned");
    if (content && !content->is_null()) {
      if (!content->is_string()) return std::nullopt;
      clip.content = content->get<std::string>();
    }
    if (pinned && !pinned->is_null()) {
      if (!pinned->is_boolean()) return std::nullopt;
      clip.pinned = pinned->get<bool>();
    }
    if (!isIntegerOrNull(member(item, "createdAt"))) return std::nullopt;
    clips.push_back(std::move(clip));
  }
  return clips;
}

}  // namespace

Result<std::string> Store::ExportHistoryJSON(bool pinnedOnly) {
  const int64_t limit = maxHistory_.load() > 0 ? maxHistory_.load() : kDefaultMaxHistory;
  auto clips = ListHistory(0, limit, "");
  if (!clips) return Fail(clips.error());

  ordered_json doc;
  doc["version"] = 1;
  doc["exportedAt"] = clock_.NowUnix();
  ordered_json list = ordered_json::array();
  for (const auto& clip : *clips) {
    if (pinnedOnly && !clip.Pinned) continue;
    ordered_json item;
    item["content"] = clip.Content;
    item["pinned"] = clip.Pinned;
    if (clip.CreatedAt != 0) item["createdAt"] = clip.CreatedAt;
    list.push_back(std::move(item));
  }
  doc["clips"] = list.empty() ? ordered_json(nullptr) : std::move(list);
  return escapeForHTML(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

Result<ImportResult> Store::ImportHistoryJSON(std::string_view document) {
  if (document.size() > kImportLimitBytes) return Fail(fmt::format(kErrTooLarge, kImportLimitBytes >> 20));
  auto clips = decodeDocument(document);
  if (!clips) return Fail(kErrInvalidJSON);
  if (clips->empty()) return Fail(kErrNoClips);

  ImportResult result;
  const std::span<const ImportItem> all(*clips);
  for (size_t begin = 0; begin < all.size(); begin += kImportBatch) {
    const auto batch = all.subspan(begin, std::min(kImportBatch, all.size() - begin));
    std::lock_guard lock(mu_);
    if (!db_) {
      result.skipped += static_cast<int64_t>(batch.size());
      continue;
    }
    importBatchLocked(batch, result);
  }
  return result;
}

// One transaction per batch keeps a large import fast, and the connection is
// released between batches so captures are not held up. Each clip has its
// own savepoint: a clip that fails is skipped and takes nothing else with it.
void Store::importBatchLocked(std::span<const ImportItem> batch, ImportResult& result) {
  int64_t imported = 0, skipped = 0;
  auto tx = Transaction::Begin(*db_, /*immediate=*/true);
  for (const auto& item : batch) {
    const auto trimmed = utf8::TrimSpace(item.content);
    if (!tx || trimmed.empty() || !db_->Run("SAVEPOINT import_clip")) {
      ++skipped;
      continue;
    }
    auto added = addClipLocked(trimmed, kSourceImport, secrets::ContainsSecret(trimmed));
    if (!added) {
      (void)db_->Run("ROLLBACK TO import_clip");
      (void)db_->Run("RELEASE import_clip");
      rowCount_.reset();
      ++skipped;
      continue;
    }
    if (item.pinned) {
      if (auto pin = db_->Prepare("UPDATE clips SET pinned = 1 WHERE id = ?")) (void)pin->Bind(1, added->clip.ID).Run();
    }
    (void)db_->Run("RELEASE import_clip");
    ++imported;
  }
  if (tx && !tx->Commit()) {
    rowCount_.reset();
    skipped += imported;  // rolled back with the batch
    imported = 0;
  }
  result.imported += imported;
  result.skipped += skipped;
}

}  // namespace kv::store
