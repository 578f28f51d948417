/*
 * Tests the update checker on a simulated HTTP client and a system port that records every address
 * it is asked to open. CheckForUpdates GETs the manifest with a time-based cache buster, compares
 * its version with the configured one and honours a stored ignored version. It then picks a
 * download and a changelog for the platform and keeps the answer for thirty minutes unless the
 * check is forced. Other tests cover the stored auto-check and ignored-version settings, the
 * automatic check six seconds after ServiceStartup that sends an update-available event, and the
 * filter on which addresses may be opened. Time moves only through the coordinator fixture's
 * manual clock.
 */
#include "updates/update_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../coordinator/coordinator_fixture.h"
#include "platform/sim/http.h"

namespace kv::updates {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using platform::sim::SimHttpClient;

// The configured manifest address; requests add a "_t" query from the clock to it.
constexpr std::string_view kManifestURL = "https://dl.example/version.json";
// The fallback for both the download and the release page when the manifest offers nothing better.
constexpr std::string_view kWebsite = "https://kelvarine.example/";
// The manual clock's start; the cache buster carries it.
constexpr std::string_view kRequestURL = "https://dl.example/version.json?_t=1700000000";

// Always succeeds and keeps each opened address in order, so tests can compare the exact list and
// prove refused ones never got through.
class RecordingSystem final : public platform::SystemPort {
 public:
  std::string Description() override { return "Test OS"; }
  Result<> OpenURL(std::string_view url) override {
    opened.emplace_back(url);
    return {};
  }
  std::vector<std::string> opened;
};

// A minimal manifest with only version, tag and publish time; tests add downloads or changelogs on
// top of it.
shell::Json Manifest(std::string_view version) {
  return {{"version", version}, {"tag", "t"}, {"published_at", "2026-12-01T08:00:00Z"}};
}

class UpdateServiceTest : public coordinator::testing::StoredCoordinatorTest {
 protected:
  // Serves the manifest to every request from now on.
  void Publish(const shell::Json& manifest) { Serve(200, manifest.dump()); }
  // The handler captures status and body by value, so every later request gets the same reply
  // until the handler is replaced.
  void Serve(int status, std::string body) {
    http.SetHandler([=](const platform::HttpRequest&) -> Result<platform::HttpResponse> {
      return SimHttpClient::Reply(status, body);
    });
  }

  // On an error this records a test failure and returns a default UpdateInfo, so later comparisons
  // fail instead of touching a missing value.
  UpdateInfo Check(UpdateService& s, bool force) {
    auto info = s.CheckForUpdates(force);
    EXPECT_TRUE(info.has_value()) << info.error().message;
    return info.value_or(UpdateInfo{});
  }
  UpdateInfo Check(bool force) { return Check(service, force); }

  // The configured version carries a leading "v"; the reported version and the User-Agent show it
  // without one, as 1.1.7.
  UpdateConfig Config() {
    return {.version = "v1.1.7",
            .manifestURL = std::string(kManifestURL),
            .websiteURL = std::string(kWebsite),
            .platform = "windows",
            .architecture = "amd64"};
  }

  SimHttpClient http;
  RecordingSystem system;
  // Declared after http and system because it refers to both, and members are built in declaration
  // order.
  UpdateService service{coordinator, http, system, Config()};
};

// A forced check sends one GET with no-cache headers and the same 8-second timeout and 1 MiB body
// cap as the event service. With no downloads in the manifest, both the download URL and the
// release page fall back to the website.
TEST_F(UpdateServiceTest, FetchesTheManifestPastEveryCache) {
  Publish(Manifest("v1.2.0"));
  const UpdateInfo info = Check(true);

  ASSERT_EQ(http.RequestCount(), 1u);
  const platform::HttpRequest sent = http.Requests()[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.url, kRequestURL);
  EXPECT_EQ(sent.headers, (platform::HttpHeaders{{"User-Agent", "Kelvarine-Updater/1.1.7 (windows; amd64)"},
                                                 {"Cache-Control", "no-cache"},
                                                 {"Pragma", "no-cache"}}));
  EXPECT_EQ(sent.timeout, 8s);
  EXPECT_EQ(sent.maxBodyBytes, 1024u * 1024u);

  EXPECT_EQ(info, (UpdateInfo{.currentVersion = "1.1.7",
                              .latestVersion = "1.2.0",
                              .updateAvailable = true,
                              .changelog = "",
                              .changelogs = {},
                              .publishedAt = "2026-12-01T08:00:00Z",
                              .downloadURL = std::string(kWebsite),
                              .releasePageURL = std::string(kWebsite),
                              .platform = "windows"}));
  EXPECT_EQ(service.GetAppVersion(), "1.1.7");
}

// Each case stores its ignored version first and checks with a new service, so no cached answer
// interferes. A version equal to or older than the current one is not offered, but a pre-release
// of a newer core is. A latest version at or below the ignored one is not offered (1.2.0 while
// 1.3.0 is ignored), while one above it is (1.2.1 over 1.2.0). A forced check disregards the
// ignored version.
TEST_F(UpdateServiceTest, OffersOnlyNewerVersionsThatAreNotIgnored) {
  const struct {
    std::string_view latest;
    std::string_view ignore;  // through IgnoreVersion; empty: none
    bool force;
    bool available;
  } cases[] = {
      {"1.1.7", "", false, false},        {"v1.1.6", "", false, false},
      {"1.2.0-rc.1", "", false, true},    {"1.2.0", "1.2.0", false, false},
      {"1.2.0", "v1.2.0", false, false},  {"1.2.1", "1.2.0", false, true},
      {"1.2.0", "1.3.0", false, false},   {"1.2.0", "1.2.0", true, true},
  };
  for (const auto& c : cases) {
    // An empty ignore clears the stored value, so no case carries over into the next.
    ASSERT_TRUE(service.IgnoreVersion(c.ignore).has_value());
    Publish(Manifest(c.latest));
    UpdateService fresh(coordinator, http, system, Config());  // nothing cached
    EXPECT_EQ(Check(fresh, c.force).updateAvailable, c.available)
        << c.latest << " ignoring '" << c.ignore << "'" << (c.force ? " forced" : "");
  }
}

// Only one leading "v" is removed before storing; auto-check defaults to on and is stored as the
// text "false".
TEST_F(UpdateServiceTest, StoresTheIgnoredVersionWithoutOneLeadingV) {
  ASSERT_TRUE(service.IgnoreVersion("v1.2.0").has_value());
  EXPECT_EQ(Stored(store::keys::kIgnoredUpdateVersion), "1.2.0");
  EXPECT_EQ(service.GetIgnoredVersion(), "1.2.0");
  ASSERT_TRUE(service.IgnoreVersion("").has_value());
  EXPECT_EQ(service.GetIgnoredVersion(), "");

  EXPECT_TRUE(service.GetAutoCheck());
  ASSERT_TRUE(service.SetAutoCheck(false).has_value());
  EXPECT_EQ(Stored(store::keys::kAutoCheckUpdates), "false");
  EXPECT_FALSE(service.GetAutoCheck());
}

// The download is the non-empty "windows" entry, else "win", else the website; a "linux" entry is
// not used by this windows build. The changelog is the trimmed plain text if it isn't blank;
// otherwise it is a non-empty "zh-CN" entry ahead of "en-US", and it stays empty when only other
// locales exist. The changelogs map is always passed on as published.
TEST_F(UpdateServiceTest, FallsBackForTheDownloadAndTheChangelog) {
  using Map = std::map<std::string, std::string>;
  const struct {
    Map downloads;
    std::string changelog;
    Map changelogs;
    std::string_view downloadURL;
    std::string_view expectedChangelog;
  } cases[] = {
      {{}, "", {}, kWebsite, ""},
      {{{"win", "https://dl.example/w.exe"}}, " \n notes \t", {{"en-US", "en"}}, "https://dl.example/w.exe", "notes"},
      {{{"windows", ""}, {"win", "https://dl.example/w.exe"}}, "", {{"en-US", "en"}}, "https://dl.example/w.exe", "en"},
      {{{"windows", "https://dl.example/k.exe"}, {"win", "https://dl.example/w.exe"}},
       "  ",
       {{"en-US", "en"}, {"zh-CN", "中文"}},
       "https://dl.example/k.exe",
       "中文"},
      {{{"linux", "https://dl.example/k.deb"}}, "", {{"zh-CN", ""}, {"en-US", "en"}}, kWebsite, "en"},
      {{}, "", {{"fr-FR", "fr"}}, kWebsite, ""},
  };
  for (const auto& c : cases) {
    shell::Json manifest = Manifest("1.2.0");
    manifest["downloads"] = c.downloads;
    manifest["changelog"] = c.changelog;
    manifest["changelogs"] = c.changelogs;
    Publish(manifest);
    // Forced, so each case fetches its own manifest instead of reusing the previous answer.
    const UpdateInfo info = Check(true);
    EXPECT_EQ(info.downloadURL, c.downloadURL) << manifest.dump();
    EXPECT_EQ(info.changelog, c.expectedChangelog) << manifest.dump();
    EXPECT_EQ(info.changelogs, c.changelogs) << "passed on as published";
  }
}

// The platform picks the downloads key and fills the User-Agent's "(platform; architecture)" part;
// the User-Agent is the first header sent.
TEST_F(UpdateServiceTest, ALinuxBuildAsksForAndOffersItsOwnDownload) {
  UpdateConfig linux = Config();
  linux.platform = "linux";
  linux.architecture = "arm64";
  UpdateService service2{coordinator, http, system, linux};
  shell::Json manifest = Manifest("1.2.0");
  manifest["downloads"] = {{"windows", "https://dl.example/k.exe"}, {"linux", "https://dl.example/k.deb"}};
  Publish(manifest);
  const UpdateInfo info = Check(service2, true);
  EXPECT_EQ(info.downloadURL, "https://dl.example/k.deb");
  EXPECT_EQ(info.platform, "linux");
  ASSERT_EQ(http.RequestCount(), 1u);
  EXPECT_EQ(http.Requests()[0].headers[0],
            (std::pair<std::string, std::string>{"User-Agent", "Kelvarine-Updater/1.1.7 (linux; arm64)"}));
}

// Each message starts with a fixed prefix and names the request URL, and the body is never quoted,
// keeping it under 300 characters. A 204 is as unexpected as a 404. A 2 MiB body is cut at the 1
// MiB cap, so parsing stops at column 1048577, one past the cap.
TEST_F(UpdateServiceTest, ReportsWhatWentWrongWithTheManifest) {
  const std::string prefix = "failed to fetch update manifest: ";
  const std::string url(kRequestURL);
  const struct {
    int status;
    std::string body;
    std::string error;  // the start of the message
  } cases[] = {
      {404, Manifest("1.2.0").dump(), prefix + "unexpected status 404 from " + url},
      {204, "", prefix + "unexpected status 204 from " + url},
      {200, "<html>maintenance</html>", prefix + "failed to parse manifest from " + url + ": parse error at line 1"},
      {200, R"({"version": 120})", prefix + "failed to parse manifest from " + url + R"(: "version": expected string)"},
      {200, R"({"version": ""})", prefix + "invalid manifest from " + url + ": missing version"},
      {200, R"({"tag": "v1.2.0"})", prefix + "invalid manifest from " + url + ": missing version"},
      // Valid, but cut at the cap: 2 MiB of release notes.
      {200, R"({"version": "1.2.0", "changelog": ")" + std::string(2 << 20, 'x') + R"("})",
       prefix + "failed to parse manifest from " + url + ": parse error at line 1, column 1048577"},
  };
  for (const auto& c : cases) {
    Serve(c.status, c.body);
    auto info = service.CheckForUpdates(true);
    ASSERT_FALSE(info.has_value()) << c.error;
    EXPECT_THAT(info.error().message, StartsWith(c.error));
    EXPECT_LT(info.error().message.size(), 300u) << "the body is not quoted";
  }

  // With no handler the simulated client fails as an unknown host, and that transport text follows
  // the prefix.
  http.SetHandler(nullptr);
  auto unreachable = service.CheckForUpdates(true);
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_EQ(unreachable.error().message, prefix + "GET \"" + url + "\": no such host");
}

// A plain check reuses its answer while it is under 30 minutes old, so at 29:59 the new manifest
// is not seen, while at exactly 30:00 it is fetched. The two forced checks then add two requests,
// making four.
TEST_F(UpdateServiceTest, AnswersFromTheCacheForThirtyMinutes) {
  Publish(Manifest("1.2.0"));
  const UpdateInfo first = Check(false);
  Publish(Manifest("1.3.0"));
  runner.Advance(30min - 1s);
  EXPECT_EQ(Check(false), first);
  EXPECT_EQ(http.RequestCount(), 1u);

  runner.Advance(1s);
  EXPECT_EQ(Check(false).latestVersion, "1.3.0") << "30 minutes old: fetched again";
  EXPECT_EQ(http.RequestCount(), 2u);

  Check(true);
  Check(true);
  EXPECT_EQ(http.RequestCount(), 4u) << "a forced check always fetches";
}

// Ignoring the offered version takes it out of the cached answer at once;
// a forced check still shows it.
TEST_F(UpdateServiceTest, AVersionIgnoredAfterTheCheckIsNotOfferedFromTheCache) {
  // Runs once with the answer cached by a plain check and once by a forced one, so both paths fill
  // the cache. Ignoring the version then hides the cached offer without a request, and clearing
  // the ignore shows it again.
  for (const bool forcedFirst : {false, true}) {
    SCOPED_TRACE(forcedFirst ? "cached by a forced check" : "cached by a plain check");
    ASSERT_TRUE(service.IgnoreVersion("").has_value());
    Publish(Manifest("1.2.0"));
    UpdateService fresh(coordinator, http, system, Config());
    ASSERT_TRUE(Check(fresh, forcedFirst).updateAvailable);
    const size_t requests = http.RequestCount();

    ASSERT_TRUE(fresh.IgnoreVersion("1.2.0").has_value());
    EXPECT_FALSE(Check(fresh, false).updateAvailable);
    EXPECT_EQ(http.RequestCount(), requests) << "answered from the cache";
    EXPECT_TRUE(Check(fresh, true).updateAvailable);

    ASSERT_TRUE(fresh.IgnoreVersion("").has_value());
    EXPECT_TRUE(Check(fresh, false).updateAvailable) << "no longer ignored";
  }
}

// A failed forced fetch neither replaces nor clears the answer cached before it.
TEST_F(UpdateServiceTest, AFailedCheckKeepsTheCachedAnswer) {
  Publish(Manifest("1.2.0"));
  const UpdateInfo cached = Check(false);
  Serve(500, "");
  EXPECT_FALSE(service.CheckForUpdates(true).has_value());
  EXPECT_EQ(Check(false), cached);
}

// The startup check fires at exactly 6 s and not 1 ms earlier, and the event carries the same JSON
// as the UpdateInfo a later plain check returns.
TEST_F(UpdateServiceTest, ChecksBySelfSixSecondsAfterStartAndAnnouncesANewerVersion) {
  Publish(Manifest("1.2.0"));
  ASSERT_TRUE(service.ServiceStartup().has_value());
  Advance(6s - 1ms);
  EXPECT_EQ(http.RequestCount(), 0u);
  Advance(1ms);
  EXPECT_EQ(http.RequestCount(), 1u);
  EXPECT_THAT(Delivered(shell::events::kUpdateAvailable), ElementsAre(shell::Json(Check(false))));
}

// With a new service and startup per case: no event when up to date, when the latest is ignored,
// or when the fetch fails, yet each case still makes its one request, three in all.
TEST_F(UpdateServiceTest, TheAutomaticCheckStaysQuietUnlessThereIsSomethingToOffer) {
  const struct {
    std::string_view name;
    int status;
    std::string latest;
    std::string_view ignored;
  } cases[] = {
      {"up to date", 200, "1.1.7", ""},
      {"ignored", 200, "1.2.0", "1.2.0"},
      {"server error", 503, "1.2.0", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(service.IgnoreVersion(c.ignored).has_value());
    Serve(c.status, Manifest(c.latest).dump());
    UpdateService fresh(coordinator, http, system, Config());
    ASSERT_TRUE(fresh.ServiceStartup().has_value());
    Advance(6s);
    EXPECT_THAT(Delivered(shell::events::kUpdateAvailable), IsEmpty()) << c.name;
  }
  EXPECT_EQ(http.RequestCount(), 3u);
}

// With auto-check switched off, startup schedules no fetch, even an hour later.
TEST_F(UpdateServiceTest, DoesNotCheckBySelfWhenSwitchedOff) {
  Publish(Manifest("1.2.0"));
  ASSERT_TRUE(service.SetAutoCheck(false).has_value());
  ASSERT_TRUE(service.ServiceStartup().has_value());
  Advance(1h);
  EXPECT_EQ(http.RequestCount(), 0u);
}

// Accepted addresses use http or https in any letter case with a host, which may be an IPv6
// literal with a user and port or a non-ASCII name, plus percent escapes, a query and a fragment.
// Input is trimmed first, a blank one opens the website, and here the download and release pages
// open the website too.
TEST_F(UpdateServiceTest, OpensOnlyWebAddresses) {
  const std::string_view accepted[] = {
      "https://dl.example/k.exe",
      "HTTP://dl.example/k.exe",
      "https://dl.example/a%20b.exe?x=1&y=2#top",
      "https://user@[::1]:8443/k.exe",
      "https://例え.example/k.exe",
  };
  for (std::string_view url : accepted) {
    EXPECT_TRUE(service.OpenDownloadURL(url).has_value()) << url;
  }
  EXPECT_TRUE(service.OpenDownloadURL("  https://dl.example/k.exe\n").has_value());
  EXPECT_TRUE(service.OpenDownloadURL(" \t").has_value()) << "blank: the website";
  EXPECT_TRUE(service.OpenDownloadPage().has_value());
  EXPECT_TRUE(service.OpenReleasePage().has_value());
  std::vector<std::string> expected(std::begin(accepted), std::end(accepted));
  expected.insert(expected.end(), {"https://dl.example/k.exe", std::string(kWebsite), std::string(kWebsite),
                                   std::string(kWebsite)});
  EXPECT_EQ(system.opened, expected);

  // Refused addresses include other schemes, relative or scheme-relative paths, a missing or empty
  // host, spaces, quotes, bad percent escapes and control characters.
  const std::string_view refused[] = {
      "javascript:alert(1)",
      "file:///C:/Windows/System32/calc.exe",
      "ftp://dl.example/k.exe",
      "/download/k.exe",
      "dl.example/k.exe",
      "//dl.example/k.exe",
      "https:dl.example/k.exe",
      "https://",
      "https:///k.exe",
      "https://dl.example/a b.exe",
      "https://dl.example/\"&calc.exe",
      "https://dl.example/%zz",
      "https://dl.example/\x01",
  };
  for (std::string_view url : refused) {
    auto opened = service.OpenDownloadURL(url);
    ASSERT_FALSE(opened.has_value()) << url;
    EXPECT_EQ(opened.error().message, "invalid download URL: " + std::string(url));
  }
  // The error quotes the trimmed input, not the raw text with its spaces.
  auto trimmed = service.OpenDownloadURL("  ftp://dl.example/k.exe  ");
  ASSERT_FALSE(trimmed.has_value());
  EXPECT_EQ(trimmed.error().message, "invalid download URL: ftp://dl.example/k.exe");
  // The list holds only the accepted addresses, so no refused address reached the system port.
  EXPECT_EQ(system.opened.size(), expected.size()) << "nothing refused was opened";
}

// Without a database: the defaults, and writes that do nothing.
class UpdateServiceWithoutStoreTest : public coordinator::testing::CoordinatorTest {
 protected:
  SimHttpClient http;
  RecordingSystem system;
  // A default config, which makes the reported version fall back to config::kVersion.
  UpdateService service{coordinator, http, system, UpdateConfig{}};
};

// Without a store, reads give the defaults and writes report success but change nothing.
TEST_F(UpdateServiceWithoutStoreTest, UsesTheDefaults) {
  EXPECT_TRUE(service.GetAutoCheck());
  EXPECT_TRUE(service.SetAutoCheck(false).has_value());
  EXPECT_TRUE(service.GetAutoCheck());
  EXPECT_TRUE(service.IgnoreVersion("1.2.0").has_value());
  EXPECT_EQ(service.GetIgnoredVersion(), "");
  EXPECT_EQ(service.GetAppVersion(), config::kVersion);
}

// Once the store is closed, the stored false can't be read, and the default of on is returned
// instead of an error.
TEST_F(UpdateServiceTest, AnUnreadableSettingLeavesTheAutomaticCheckOn) {
  ASSERT_TRUE(service.SetAutoCheck(false).has_value());
  ASSERT_TRUE(store->Close().has_value());
  EXPECT_TRUE(service.GetAutoCheck());
}

}  // namespace
}  // namespace kv::updates
