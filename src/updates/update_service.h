#pragma once
// Finds out whether a newer release has been published: fetches the manifest,
// compares its version with the program's own and keeps the answer for 30
// minutes. Started with the other services, it checks once by itself 6 s
// later when automatic checks are on, and announces a newer version with
// "update:available". Bound to the settings view.

#include <chrono>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/build_config.h"
#include "platform/http_client.h"
#include "platform/platform_name.h"
#include "platform/system_port.h"
#include "updates/manifest.h"

namespace kv::coordinator {
class Coordinator;
}

namespace kv::updates {

inline constexpr std::chrono::minutes kUpdateCacheLifetime{30};
inline constexpr std::chrono::seconds kAutoCheckDelay{6};

struct UpdateConfig {
  std::string version{config::kVersion};  // a leading "v" is dropped
  std::string manifestURL{config::kManifestURL};
  std::string websiteURL{config::kWebsiteURL};  // release page and fallback download
  std::string platform{platform::kPlatformName};    // picks the download, told to the server
  std::string architecture{platform::kArchitecture};
};

class UpdateService {
 public:
  UpdateService(coordinator::Coordinator& coordinator, platform::HttpClient& http, platform::SystemPort& system,
                UpdateConfig config = {});

  // A forced check ignores the cached answer and the ignored version.
  Result<UpdateInfo> CheckForUpdates(bool force);
  std::string GetAppVersion() const;

  // The stored choices; without a store the defaults (on, nothing ignored)
  // and writes that do nothing.
  bool GetAutoCheck() const;
  Result<> SetAutoCheck(bool on);
  std::string GetIgnoredVersion() const;
  // Stored without one leading "v"; "" clears it.
  Result<> IgnoreVersion(std::string_view version);

  // Opens an http or https address in the browser; a blank one opens the
  // website. Anything else fails with "invalid download URL: <url>".
  Result<> OpenDownloadURL(std::string_view url);
  Result<> OpenDownloadPage();
  Result<> OpenReleasePage();

  // Schedules the automatic check when it is on; returns at once.
  Result<> ServiceStartup();

 private:
  struct Cached {
    UpdateInfo info;
    std::chrono::nanoseconds madeAt;
  };

  Result<VersionManifest> fetchManifest();
  // The manifest's answer, the ignored version not applied.
  UpdateInfo buildInfo(const VersionManifest& manifest) const;
  UpdateInfo withoutIgnored(UpdateInfo info) const;
  void runAutomaticCheck();

  coordinator::Coordinator& coordinator_;
  platform::HttpClient& http_;
  platform::SystemPort& system_;
  const UpdateConfig config_;

  mutable std::shared_mutex cacheMu_;
  std::optional<Cached> cache_;
};

}  // namespace kv::updates
