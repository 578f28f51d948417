/*
 * Turns clips and program state into the JSON the commands print. ListEntries and GetEntry read
 * from whatever store they are given and map each clip through EntryJson, which formats times with
 * IsoTimeUTC and masks a secret's text unless revealed; GetEntry always reveals. StatusJson fills
 * its fixed fields first and adds the counts only when a store is given and both queries succeed.
 */
#include "control/entries.h"

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "config/build_config.h"
#include "secrets/mask.h"
#include "store/store.h"

namespace kv::control {

using shell::Json;

// gmtime_s and gmtime_r are the thread-safe forms, and their argument orders are swapped between
// the two platforms.
std::string IsoTimeUTC(int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec);
}

Json EntryJson(const store::Clip& clip, bool reveal) {
  return Json{{"id", clip.ID},
              {"text", clip.IsSensitive && !reveal ? secrets::MaskSensitiveText(clip.Content) : clip.Content},
              {"createdAt", IsoTimeUTC(clip.CreatedAt)},
              {"lastUsedAt", clip.LastUsedAt ? Json(IsoTimeUTC(*clip.LastUsedAt)) : Json(nullptr)},
              {"useCount", clip.UseCount},
              {"pinned", clip.Pinned},
              {"secret", clip.IsSensitive}};
}

Result<Json> ListEntries(store::Store& store, const Json& args) {
  // A zero or negative limit is refused before the store is touched.
  const int64_t limit = args.value("limit", kDefaultListLimit);
  if (limit <= 0) return Fail(std::string("the limit must be a positive number"));
  const bool reveal = args.value("reveal", false);
  // With "pinned" the query is ignored and ListFrequent takes only the limit; otherwise the query,
  // empty by default, goes to ListHistory.
  auto clips = args.value("pinned", false) ? store.ListFrequent(limit)
                                           : store.ListHistory(0, limit, args.value("query", std::string()));
  if (!clips) return Fail(clips.error());
  Json entries = Json::array();
  for (const store::Clip& clip : *clips) entries.push_back(EntryJson(clip, reveal));
  return entries;
}

Result<Json> GetEntry(store::Store& store, int64_t id) {
  auto clip = store.GetByID(id);
  if (clip) return EntryJson(*clip, /*reveal=*/true);
  // Only the store's NotFound is reworded to name the id, as in "no entry with id 42"; any other
  // error passes through unchanged.
  if (clip.error().IsNotFound()) return Fail(Error::NotFound(fmt::format("no entry with id {}", id)));
  return Fail(clip.error());
}

namespace {

std::string sessionType() {
#ifdef _WIN32
  return "windows";
#else
  // An unset or empty variable reports "x11".
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return session && *session ? session : "x11";
#endif
}

}  // namespace

Json StatusJson(bool running, const std::filesystem::path& dataDir, store::Store* store) {
  Json status{{"running", running},
              {"dataDir", dataDir.string()},
              {"version", std::string(config::kVersion)},
              {"session", sessionType()}};
  // Without a store only the four fixed fields are returned.
  if (store == nullptr) return status;
  auto entries = store->CountHistory("");
  // Pinned entries are few: listing them is cheap.
  auto pinned = store->ListFrequent(store::kMaxMaxHistory);
  // If either query fails, both counts are left out rather than one shown alone.
  if (entries && pinned) {
    status["entries"] = *entries;
    status["pinned"] = pinned->size();
  }
  return status;
}

}  // namespace kv::control
