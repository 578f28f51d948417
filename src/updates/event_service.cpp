/*
 * Sends one sealed usage event per Record call. It builds a small JSON record from the event name
 * and the configured product details, seals it with the shared cipher and POSTs it as text to the
 * service's record path. A non-empty reply body is sealed the same way and is opened only to build
 * error text. Apart from the configuration fixed at construction, each call reads the settings
 * store anew.
 */
#include "updates/event_service.h"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::updates {
namespace {

// Built as a new string: GCC 12 at -O3 takes an insert at the front of the
// moved-from config for a read of uninitialised memory.
UsageConfig withLeadingV(UsageConfig config) {
  // "1.4.0" becomes "v1.4.0"; a version that already starts with "v" is kept as it is, so it never
  // gets two.
  if (!config.version.starts_with('v')) config.version = fmt::format("v{}", config.version);
  return config;
}

}  // namespace

EventService::EventService(store::Store* store, platform::HttpClient& http, UsageConfig config)
    : store_(store), http_(http), config_(withLeadingV(std::move(config))) {}

std::string EventService::EncodeRecord(std::string_view event) const {
  // nlohmann::json keeps object keys sorted.
  const nlohmann::json record = {
      {"app_name", "Kelvarine"},
      {"event", event},
      {"platform", config_.platform},
      {"version", config_.version},
  };
  return record.dump();
}

bool EventService::enabled() const {
  if (!store_ || config_.baseURL.empty()) return false;
  // A setting that cannot be read counts as switched off.
  const auto read = store_->GetBoolSetting(store::keys::kUsageStatsEnabled, true);
  // Counts as on when the setting was never stored, since true is the default passed in.
  return !read.error && read.value;
}

Result<> EventService::Record(std::string_view event) {
  // When reporting is off, the call succeeds without sending anything.
  if (!enabled()) return {};
  auto sealed = Seal(EncodeRecord(event), config_.key, config_.iv);
  if (!sealed) return Fail(sealed.error());

  platform::HttpRequest request;
  request.method = "POST";
  request.url = config_.baseURL + std::string(kEventRecordPath);
  request.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  request.body = std::move(*sealed);
  request.timeout = platform::kDefaultHttpTimeout;
  request.maxBodyBytes = platform::kDefaultHttpBodyCap;
  auto response = http_.Send(request);
  if (!response) return Fail(response.error());

  // Any 2xx status counts as accepted, whatever the body holds.
  const bool ok = response->status >= 200 && response->status <= 299;
  const std::string_view raw = utf8::TrimSpace(response->body);
  std::string text;
  if (!raw.empty()) {
    auto opened = Unseal(raw, config_.key, config_.iv);
    // If the body cannot be unsealed, a 2xx reply fails with the cipher's error. A failed reply
    // instead puts the raw body in its message.
    if (!opened) {
      if (ok) return Fail(opened.error());
      return Fail(fmt::format("event record failed: http {}: {}", response->status, raw));
    }
    text = utf8::TrimSpace(*opened);
  }
  // On failure the message carries the unsealed, trimmed reply text, which is empty when the body
  // was blank.
  if (!ok) return Fail(fmt::format("event record failed: http {}: {}", response->status, text));
  return {};
}

}  // namespace kv::updates
