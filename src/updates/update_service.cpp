/*
 * Runs the update check for the settings view. It fetches the manifest over HTTP with
 * cache-defeating headers, then builds an UpdateInfo by comparing versions and picking the
 * platform's download and changelog. The result is kept, with its monotonic time, under a shared
 * mutex. Every unforced answer then passes through the stored ignored version. The user's choices
 * live in the settings store, reached through the coordinator and read anew each time; without a
 * store they fall back to defaults. Addresses are checked as web URLs before the system opener
 * gets them.
 */
#include "updates/update_service.h"

#include <cctype>
#include <initializer_list>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.h"
#include "coordinator/coordinator.h"
#include "shell/app_events.h"
#include "store/settings_keys.h"
#include "store/store.h"
#include "updates/versions.h"

namespace kv::updates {
namespace {

UpdateConfig withoutLeadingV(UpdateConfig config) {
  // Removes only a lowercase "v", so "v2.1.0" is held as "2.1.0" and reported without it.
  config.version = std::string(StripLeadingV(config.version));
  return config;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters a URI may hold, plus non-ASCII bytes; never white space, quotes
// or controls, so the address cannot change how the opener reads it.
bool isURLChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes 0x80 and above pass, so UTF-8 text is kept. isalnum gets an unsigned value so it stays
  // defined for them.
  if (u >= 0x80) return true;
  if (std::isalnum(u)) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// An absolute http or https address with a host.
bool isWebURL(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    if (!isURLChar(url[i])) return false;
    // A '%' must be followed by two hex digits: "a%2Fb" passes, while "a%2" and "a%zz" fail.
    if (url[i] == '%' && (i + 2 >= url.size() || !isHexDigit(url[i + 1]) || !isHexDigit(url[i + 2]))) return false;
  }
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = utf8::ToLowerASCII(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const std::string_view host =
      authority.starts_with('[') ? authority.substr(1, authority.find(']') - 1) : authority.substr(0, authority.find(':'));
  return !host.empty();
}

// The first entry that is present and not empty.
std::string firstOf(const std::map<std::string, std::string>& entries, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const auto it = entries.find(key); it != entries.end() && !it->second.empty()) return it->second;
  }
  return {};
}

}  // namespace

UpdateService::UpdateService(coordinator::Coordinator& coordinator, platform::HttpClient& http,
                             platform::SystemPort& system, UpdateConfig config)
    : coordinator_(coordinator), http_(http), system_(system), config_(withoutLeadingV(std::move(config))) {}

Result<UpdateInfo> UpdateService::CheckForUpdates(bool force) {
  const Clock& clock = coordinator_.Runner().clock();
  if (!force) {
    std::shared_lock lock(cacheMu_);
    // The answer is reused while it is younger than kUpdateCacheLifetime on the runner's monotonic
    // clock. When it is stale or absent, a fresh fetch follows.
    if (cache_ && clock.Monotonic() - cache_->madeAt < kUpdateCacheLifetime) return withoutIgnored(cache_->info);
  }
  // The request runs unlocked: two checks at once may both fetch, and the
  // later answer stays cached.
  auto manifest = fetchManifest();
  // A failed fetch leaves any earlier cached answer in place.
  if (!manifest) return Wrap("failed to fetch update manifest", manifest.error());
  UpdateInfo info = buildInfo(*manifest);
  {
    std::unique_lock lock(cacheMu_);
    cache_ = Cached{info, clock.Monotonic()};
  }
  // The forced answer is cached too, and later unforced calls apply the ignored version to it.
  return force ? info : withoutIgnored(std::move(info));
}

// Applied to every answer, cached ones included, so a version ignored after
// the check is not offered again.
UpdateInfo UpdateService::withoutIgnored(UpdateInfo info) const {
  if (!info.updateAvailable) return info;
  // The ignored version and anything older stay quiet; a newer one is offered.
  if (const std::string ignored = GetIgnoredVersion(); !ignored.empty()) {
    // With latest "1.3.0", an ignored "1.3.0" or "1.4.0" turns the offer off, while an ignored
    // "1.2.0" keeps it.
    info.updateAvailable = CompareVersions(info.latestVersion, ignored) > 0;
  }
  return info;
}

UpdateInfo UpdateService::buildInfo(const VersionManifest& manifest) const {
  UpdateInfo info;
  info.currentVersion = config_.version;
  info.latestVersion = std::string(StripLeadingV(manifest.version));
  // Only a strictly newer manifest version counts; an equal or older one gives false.
  info.updateAvailable = CompareVersions(info.currentVersion, info.latestVersion) < 0;
  // On Windows the "windows" entry wins over "win"; other platforms use the entry named after
  // themselves. When the entry is missing or empty, the website becomes the download address.
  info.downloadURL = config_.platform == "windows" ? firstOf(manifest.downloads, {"windows", "win"})
                                                   : firstOf(manifest.downloads, {config_.platform.c_str()});
  if (info.downloadURL.empty()) info.downloadURL = config_.websiteURL;
  info.changelog = std::string(utf8::TrimSpace(manifest.changelog));
  // A blank top-level changelog falls back to the zh-CN entry, then the en-US entry, and stays
  // empty if neither is there.
  if (info.changelog.empty()) info.changelog = firstOf(manifest.changelogs, {"zh-CN", "en-US"});
  info.changelogs = manifest.changelogs;
  info.publishedAt = manifest.publishedAt;
  info.releasePageURL = config_.websiteURL;
  info.platform = config_.platform;
  return info;
}

Result<VersionManifest> UpdateService::fetchManifest() {
  platform::HttpRequest request;
  request.method = "GET";
  // A fresh query on every request keeps caches on the way from answering.
  request.url = fmt::format("{}?_t={}", config_.manifestURL, coordinator_.Runner().clock().NowUnix());
  request.headers = {
      {"User-Agent", fmt::format("Kelvarine-Updater/{} ({}; {})", config_.version, config_.platform, config_.architecture)},
      {"Cache-Control", "no-cache"},
      {"Pragma", "no-cache"},
  };
  request.timeout = platform::kDefaultHttpTimeout;
  request.maxBodyBytes = platform::kDefaultHttpBodyCap;

  auto response = http_.Send(request);
  if (!response) return Fail(response.error());
  // Only exactly 200 is accepted; any other 2xx fails as well.
  if (response->status != 200) return Fail(fmt::format("unexpected status {} from {}", response->status, request.url));
  auto manifest = ParseManifest(response->body);
  if (!manifest) return Wrap(fmt::format("failed to parse manifest from {}", request.url), manifest.error());
  // An empty version would make CompareVersions rank the current version higher and quietly report
  // no update, so the manifest is refused here instead.
  if (manifest->version.empty()) return Fail(fmt::format("invalid manifest from {}: missing version", request.url));
  return manifest;
}

std::string UpdateService::GetAppVersion() const { return config_.version; }

bool UpdateService::GetAutoCheck() const {
  store::Store* store = coordinator_.GetStore();
  if (!store) return true;
  const auto read = store->GetBoolSetting(store::keys::kAutoCheckUpdates, true);
  // A read error counts as on, the same as a missing store.
  return read.error ? true : read.value;
}

Result<> UpdateService::SetAutoCheck(bool on) {
  store::Store* store = coordinator_.GetStore();
  if (!store) return {};
  return store->SetBoolSetting(store::keys::kAutoCheckUpdates, on);
}

std::string UpdateService::GetIgnoredVersion() const {
  store::Store* store = coordinator_.GetStore();
  if (!store) return {};
  return store->GetStringSetting(store::keys::kIgnoredUpdateVersion, "").value;
}

Result<> UpdateService::IgnoreVersion(std::string_view version) {
  store::Store* store = coordinator_.GetStore();
  if (!store) return {};
  // Only one leading "v" is removed. An empty version stores "", which GetIgnoredVersion treats as
  // nothing ignored.
  return store->SetStringSetting(store::keys::kIgnoredUpdateVersion, StripLeadingV(version));
}

Result<> UpdateService::OpenDownloadURL(std::string_view url) {
  url = utf8::TrimSpace(url);
  // Surrounding white space is trimmed first; a blank address opens the website instead of
  // failing.
  if (url.empty()) return system_.OpenURL(config_.websiteURL);
  if (!isWebURL(url)) return Fail(fmt::format("invalid download URL: {}", url));
  return system_.OpenURL(url);
}

Result<> UpdateService::OpenDownloadPage() { return system_.OpenURL(config_.websiteURL); }

Result<> UpdateService::OpenReleasePage() { return system_.OpenURL(config_.websiteURL); }

Result<> UpdateService::ServiceStartup() {
  if (GetAutoCheck()) {
    // Decided once at startup: turning automatic checks on later schedules nothing until the next
    // start.
    coordinator_.Runner().After(kAutoCheckDelay, [this](std::stop_token) { runAutomaticCheck(); });
  }
  return {};
}

void UpdateService::runAutomaticCheck() {
  // Failures stay silent: the user did not ask.
  auto info = CheckForUpdates(false);
  // Uses the unforced path, so a fresh cached answer is reused and an ignored version is not
  // announced. Only an available update is emitted, carried as the UpdateInfo's JSON.
  if (info && info->updateAvailable) coordinator_.Emit(shell::events::kUpdateAvailable, shell::Json(*info));
}

}  // namespace kv::updates
