#pragma once
// Anonymous usage events ("app_open", "app_active") for the maker's
// usage-event service. A report names only the product, the version, the
// platform and the event, sealed with the cipher shared with the service.
// Nothing is sent without a store, with usage statistics switched off, or
// when no service address is configured. Keeps no state between calls.

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/build_config.h"
#include "platform/http_client.h"
#include "platform/platform_name.h"
#include "updates/cipher.h"

namespace kv::store {
class Store;
}

namespace kv::updates {

inline constexpr std::string_view kEventRecordPath = "/v1/event/record";

struct UsageConfig {
  std::string baseURL{config::kUsageBaseURL};  // an origin; empty: send nothing
  AesKey key = config::kUsageKey;
  AesIV iv = config::kUsageIV;
  std::string version{config::kVersion};  // reported with a leading "v"
  std::string platform{platform::kPlatformName};
};

class EventService {
 public:
  // The store may be absent (the database did not open): nothing is reported.
  EventService(store::Store* store, platform::HttpClient& http, UsageConfig config = {});

  Result<> Record(std::string_view event);

  // The record for the event: JSON with its keys in alphabetical order.
  std::string EncodeRecord(std::string_view event) const;

 private:
  bool enabled() const;

  store::Store* const store_;
  platform::HttpClient& http_;
  const UsageConfig config_;
};

}  // namespace kv::updates
