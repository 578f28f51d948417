// The import document reader: any bytes are either refused or imported, and
// what was imported exports as a document that imports again (unless it
// holds no entry).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "memory_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::ManualClock clock;
  static const auto store = kv::fuzz::OpenMemoryStore(clock);
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  if (!store->ImportHistoryJSON(document)) {
    // A refused document leaves the history as it was: empty. Read, not
    // cleared: a delete compiles anew with the index's triggers each time,
    // which was a third of every run.
    const auto rows = store->ListHistory(0, 1, "");
    if (!rows || !rows->empty()) std::abort();
    return 0;
  }
  auto exported = store->ExportHistoryJSON(false);
  if (!exported) std::abort();
  const auto parsed = nlohmann::json::parse(*exported, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) std::abort();
  // An empty history exports "clips": null, which is refused as having no entries.
  const auto clips = parsed.find("clips");
  const bool entries = clips != parsed.end() && clips->is_array();
  if (!store->ClearAllHistory(true) || store->ImportHistoryJSON(*exported).has_value() != entries) std::abort();
  if (!store->ClearAllHistory(true)) std::abort();
  return 0;
}
