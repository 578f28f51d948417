// Start-up on the simulated desktop: what the entry point creates, what the
// start-up service applies, the order of the delayed starts, the store's
// second chance and the usage events.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../../support/damaged_file.h"
#include "app/tray_icon.h"
#include "app_harness.h"
#include "config/build_config.h"
#include "coordinator/coordinator.h"
#include "i18n/texts.h"
#include "queue/queue.h"
#include "services/settings_service.h"
#include "shell/service_registry.h"
#include "store/settings_keys.h"
#include "updates/cipher.h"

namespace kv::app::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace keys = store::keys;

constexpr std::string_view kUsageBase = "https://usage.test";
constexpr std::string_view kManifest = "https://updates.test/version.json";

// Keeps the simulated client's recorded requests whose URL starts with the prefix, in order, so a
// test can count the calls to one endpoint.
std::vector<platform::HttpRequest> requestsTo(const platform::sim::SimHttpClient& http, std::string_view prefix) {
  std::vector<platform::HttpRequest> found;
  for (const auto& r : http.Requests()) {
    if (r.url.starts_with(prefix)) found.push_back(r);
  }
  return found;
}

// The event name inside a sealed usage record.
std::string usageEvent(const platform::HttpRequest& request) {
  // The body is sealed with the build's usage key and IV. A failure comes back as text, so it
  // shows up in the assertion message.
  auto plain = updates::Unseal(request.body, config::kUsageKey, config::kUsageIV);
  if (!plain) return "unreadable: " + plain.error().message;
  // A record without an event field yields an empty string.
  return shell::Json::parse(*plain).value("event", "");
}

TEST(StartupTest, StoredSettingsTakeEffectAndCopiesAreCaptured) {
  AppHarness h;
  // Two days behind the runner's clock, so the seeded clip is older than the 24h retention set
  // below and is purged at start.
  ManualClock twoDaysAgo(h.runner.clock().NowUnix() - 2 * 24 * 3600);
  h.Seed(
      [](store::Store& s) {
        ASSERT_TRUE(s.SetBoolSetting(keys::kQueueEnabled, true));
        ASSERT_TRUE(s.SetBoolSetting(keys::kQueueDedup, true));
        ASSERT_TRUE(s.SetStringSetting(keys::kQueueMode, "lifo"));
        ASSERT_TRUE(s.SetBoolSetting(keys::kLaunchAtLogin, true));
        ASSERT_TRUE(s.SetStringSetting(keys::kHistoryRetention, "24h"));
        ASSERT_TRUE(s.AddClip("stale", "watch", false));
      },
      twoDaysAgo);
  h.Start();

  coordinator::Coordinator& coord = h.Program().Coordinator();
  EXPECT_TRUE(coord.GetQueue().IsEnabled());
  EXPECT_EQ(coord.GetQueue().Mode(), queue::kModeLifo);
  EXPECT_TRUE(coord.GetWatcher().SkipDuplicates());
  EXPECT_EQ(h.autostart.Entry(), std::string(kProgramPath));
  EXPECT_TRUE(h.History().empty()) << "retention purges at start";

  h.Copy("alpha");
  h.Copy("beta");
  EXPECT_THAT(h.History(), ElementsAre("beta", "alpha"));
  // The two copies differ, so skipping duplicates drops neither and both reach the queue.
  EXPECT_EQ(coord.GetQueue().Len(), 2);

  // The hook takes the queue's Control+V once the queue holds entries; lifo
  // pastes the newest first.
  h.PressControlV();
  // Lifo hands over the newest entry, beta, and the paste takes it off the queue: 2 becomes 1.
  EXPECT_EQ(h.keyboard.TextOf(h.editor), "beta");
  EXPECT_EQ(coord.GetQueue().Len(), 1);
}

TEST(StartupTest, ShortcutsStart200msAfterTheServicesAndTheUpdateCheck6sAfter) {
  AppHarness h;
  // A manifest URL makes the update check visible as a request to that URL.
  h.Build([](Options& o) { o.update.manifestURL = kManifest; });
  h.Start();
  EXPECT_FALSE(h.keyboardHook.Installed());
  EXPECT_TRUE(h.hotkeys.Live().empty());

  // 199 ms, then 1 ms more, pins the shortcut start at exactly 200 ms after Start.
  h.Advance(199ms);
  EXPECT_FALSE(h.keyboardHook.Installed());
  h.Advance(1ms);
  EXPECT_TRUE(h.keyboardHook.Installed());
  EXPECT_FALSE(h.hotkeys.Live().empty());
  EXPECT_TRUE(h.Program().Settings().Hotkeys().Active());

  EXPECT_TRUE(requestsTo(h.http, kManifest).empty());
  // 200 ms have already passed; 5800 more make 6000 ms, when the one manifest request is expected.
  h.Advance(5800ms);
  EXPECT_EQ(requestsTo(h.http, kManifest).size(), 1u);
}

TEST(StartupTest, PanelIsCreatedHiddenAndClosingOnlyHidesIt) {
  AppHarness h;
  h.Seed([](store::Store& s) {
    // Under the panel scheme the stored 500 x 700 is used. The store tests below show 360 x 600
    // when the store is not there at Build.
    ASSERT_TRUE(s.SetIntSetting(keys::kWindowSizeScheme, coordinator::kPanelSizeScheme));
    ASSERT_TRUE(s.SetIntSetting(keys::kWindowWidth, 500));
    ASSERT_TRUE(s.SetIntSetting(keys::kWindowHeight, 700));
  });
  // Build alone creates the panel window, before Run, so its creation options can be compared
  // here.
  h.Build();
  const shell::WindowOptions expected{.title = "Kelvarine",
                                      .url = "/",
                                      .size = {500, 700},
                                      .minSize = {340, 420},
                                      .frameless = true,
                                      .hidden = true,
                                      .alwaysOnTop = false,
                                      .background = {0, 0, 0, 0},
                                      .showInTaskbar = false};
  EXPECT_EQ(h.Panel().options, expected);
  EXPECT_FALSE(h.Panel().visible);

  h.Start();
  ASSERT_TRUE(h.shell.ClickTray());
  // The tray click is handled on the program's threads; 20 ms plus the UI round trip in Advance
  // let it take effect.
  h.Advance(20ms);
  EXPECT_TRUE(h.Panel().visible);
  ASSERT_TRUE(h.shell.UserClose(h.Panel().handle));
  h.Advance(20ms);
  EXPECT_FALSE(h.Panel().visible);
  // A user close only hides the window, so the next tray click shows the same window again.
  EXPECT_FALSE(h.Panel().closed);
  ASSERT_TRUE(h.shell.ClickTray());
  h.Advance(20ms);
  EXPECT_TRUE(h.Panel().visible) << "the same window comes back";
}

TEST(StartupTest, TrayCarriesTheIconAndItsMenu) {
  AppHarness h;
  h.Start();
  const auto tray = h.shell.Tray();
  ASSERT_TRUE(tray.has_value());
  const auto icon = TrayIconPNG();
  EXPECT_EQ(tray->icon, std::vector<uint8_t>(icon.begin(), icon.end()));
  // A PNG whose header says 256 x 256, 8-bit RGBA.
  ASSERT_GT(icon.size(), 26u);
  constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(kSignature.begin(), kSignature.end(), icon.begin()));
  // Bytes 16 to 19 and 20 to 23 are read as big-endian 32-bit integers, width then height.
  EXPECT_EQ((icon[16] << 24) | (icon[17] << 16) | (icon[18] << 8) | icon[19], 256);
  EXPECT_EQ((icon[20] << 24) | (icon[21] << 16) | (icon[22] << 8) | icon[23], 256);
  EXPECT_EQ(icon[24], 8);
  EXPECT_EQ(icon[25], 6);

  ASSERT_TRUE(h.shell.RightClickTray());
  // One right click opens the menu once, and the menu holds items.
  EXPECT_EQ(h.shell.Tray()->menuOpens, 1);
  EXPECT_FALSE(h.shell.Tray()->menu.empty());
}

TEST(StartupTest, EveryMethodOfTheFrontEndIsBound) {
  AppHarness h;
  h.Build();
  // The binary_search below needs this list to be sorted; with an unsorted list, bound methods
  // could be reported missing.
  const std::vector<std::string> bound = h.Program().Services().Methods();
  for (const char* method : {
           "ClipService.ListHistory",          "ClipService.ListFrequent",
           "ClipService.CopyToClipboardAndHide", "ClipService.PasteToFocus",
           "ClipService.Delete",               "ClipService.Pin",
           "ClipService.Confirm",              "ClipService.HideWindow",
           "ClipService.ShowHoverPreview",     "ClipService.ShowHoverPreviewByID",
           "ClipService.HideHoverPreview",     "ClipService.ExportHistoryJSON",
           "ClipService.ImportHistoryFromFile", "ClipService.ClearHistory",
           "ClipService.ClearAllHistory",      "QueueService.ListQueue",
           "QueueService.IsEnabled",           "QueueService.Enable",
           "QueueService.IsPinWindow",         "QueueService.SetPinWindow",
           "QueueService.NextIndex",           "QueueService.AddFromHistory",
           "QueueService.RemoveFromQueue",     "QueueService.ReorderQueue",
           "SettingsService.GetSettings",      "SettingsService.UpdateSettings",
           "SettingsService.CheckPermissions", "SettingsService.SuspendGlobalShortcuts",
           "SettingsService.ResumeGlobalShortcuts", "UpdateService.GetAppVersion",
           "UpdateService.CheckForUpdates",    "UpdateService.GetAutoCheck",
           "UpdateService.SetAutoCheck",       "UpdateService.IgnoreVersion",
           "UpdateService.OpenDownloadURL",    "UpdateService.OpenDownloadPage",
       }) {
    EXPECT_TRUE(std::ranges::binary_search(bound, std::string(method))) << method;
  }
}

TEST(StartupTest, FirstLineNamesVersionSystemAndLogFile) {
  struct Case {
    const char* name;
    bool dataDirFails;
    bool logFails;
    bool lineExpected;
  };
  // The first line appears only when both the data directory and the log file are set up; either
  // failure leaves it out.
  for (const Case& c : {Case{"both set up", false, false, true}, Case{"no data directory", true, false, false},
                        Case{"no log file", false, true, false}}) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.Build([&](Options& o) {
      if (c.dataDirFails) o.dataDir = []() -> Result<std::filesystem::path> { return Fail("no home"); };
      if (c.logFails) o.setUpLog = [](const std::filesystem::path&) -> Result<std::filesystem::path> {
        return Fail("read-only");
      };
    });
    // Build alone writes the line, so the log is read before Start.
    const std::vector<std::string> starting = h.log.StartingWith("Kelvarine " + std::string(config::kVersion));
    if (c.lineExpected) {
      // The log path in the line is what setUpLog returned: the temp directory plus the log file
      // name.
      EXPECT_THAT(starting, ElementsAre(fmt::format("Kelvarine {} starting on {} (log: {})", config::kVersion,
                                                    kSystemDescription, (h.dir.path() / "kelvarine.log").string())));
    } else {
      EXPECT_TRUE(starting.empty());
    }
  }
}

// The database gets a second chance in the start-up service. Opened late,
// it serves the run, but the panel keeps the default size and the usage
// reporter, created without it, sends nothing.
TEST(StartupTest, StoreThatOpensLateOrNever) {
  struct Case {
    const char* name;
    int failures;
    int exitStatus;  // -1: still running
    Size panel;
    size_t usageRequests;
  };
  // failures counts refused opens. With 0 the store opens during Build; with 1 the Build attempt
  // fails and the start-up service's attempt succeeds; with 2 both fail and Run returns 1.
  for (const Case& c : {Case{"opens at once", 0, -1, {500, 700}, 1}, Case{"opens in the start-up service", 1, -1, {360, 600}, 0},
                        Case{"never opens", 2, 1, {360, 600}, 0}}) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.Seed([](store::Store& s) {
      ASSERT_TRUE(s.SetIntSetting(keys::kWindowSizeScheme, coordinator::kPanelSizeScheme));
      ASSERT_TRUE(s.SetIntSetting(keys::kWindowWidth, 500));
      ASSERT_TRUE(s.SetIntSetting(keys::kWindowHeight, 700));
    });
    h.http.SetHandler([](const platform::HttpRequest&) { return platform::sim::SimHttpClient::Reply(204, ""); });
    int attempts = 0;
    h.Build([&](Options& o) {
      o.usage.baseURL = kUsageBase;
      o.openStore = [&]() -> Result<std::unique_ptr<store::Store>> {
        // attempts counts every call across Build and Start. This is what lets one refusal land on
        // Build and the retry land in the start-up service.
        if (attempts++ < c.failures) return Fail("disk on fire");
        return store::Store::Open(h.dir.path(), h.runner.clock());
      };
    });
    // The panel is sized during Build, so a store that opens only later leaves it at 360 x 600.
    EXPECT_EQ(h.Panel().size, c.panel);
    EXPECT_EQ(h.log.Has("open store failed: disk on fire"), c.failures > 0);

    h.Start();
    if (c.exitStatus >= 0) {
      EXPECT_EQ(h.WaitForExit(), c.exitStatus);
      EXPECT_TRUE(h.log.Has("AppService: disk on fire"));
      EXPECT_FALSE(h.log.Has("Kelvarine started"));
      // Not only in the log: the user learns why the program ends.
      const auto dialogs = h.shell.Dialogs();
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0].message.kind, shell::DialogKind::Error);
      // In the session's language: the stored one cannot be read.
      EXPECT_THAT(dialogs[0].message.message,
                  ::testing::AnyOf(i18n::Format(i18n::Msg::DatabaseUnavailable, i18n::kLangChinese, "disk on fire"),
                                   i18n::Format(i18n::Msg::DatabaseUnavailable, i18n::kLangEnglish, "disk on fire")));
      // A run that ended has no store, copies or usage requests left to check.
      continue;
    }
    EXPECT_TRUE(h.shell.Dialogs().empty());
    EXPECT_FALSE(h.Exited());
    ASSERT_NE(h.Store(), nullptr);
    h.Copy("kept");
    EXPECT_THAT(h.History(), ElementsAre("kept"));
    // Only a store that is open at Build reaches the usage reporter, so only that case sends the
    // start event: 1 request against 0.
    EXPECT_EQ(requestsTo(h.http, kUsageBase).size(), c.usageRequests);
  }
}

// The store rebuilt a damaged file: said once the program runs, in the
// stored language that the rebuilt file kept.
TEST(StartupTest, ARepairedDatabaseIsSaidInTheUsersLanguage) {
  AppHarness h;
  h.Seed([](store::Store& s) {
    ASSERT_TRUE(s.SetStringSetting(keys::kLanguage, "en-US"));
    // 200 long clips, so that damaging the one page that holds note 100 still leaves more than 100
    // clips to be saved.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(s.AddClip(fmt::format("note {:03} {}", i, std::string(150, 'x')), "watch", false));
  });
  ASSERT_TRUE(testsupport::OverwritePageHolding(h.dir.path() / "clips.db", "note 100 "));
  h.Start();
  ASSERT_FALSE(h.Exited());
  ASSERT_NE(h.Store(), nullptr);
  ASSERT_TRUE(h.Store()->Repaired().has_value());
  const store::Repair& repair = *h.Store()->Repaired();
  EXPECT_GT(repair.savedClips, 100);
  const auto dialogs = h.shell.Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message.kind, shell::DialogKind::Warning);
  // The message is formatted in the stored en-US, with the path the damaged file was moved to and
  // the count of saved clips.
  EXPECT_EQ(dialogs[0].message.message,
            i18n::Format(i18n::Msg::DatabaseRepaired, "en-US", repair.keptAside.string(), repair.savedClips));
  // The damage is logged exactly once, naming the database file.
  EXPECT_EQ(h.log.StartingWith("store: " + (h.dir.path() / "clips.db").string() + " is damaged").size(), 1u);
}

TEST(StartupTest, WatcherThatCannotStartEndsTheRun) {
  AppHarness h;
  // The watcher cannot start, so Run returns 1 without ever logging that it returned normally.
  h.clipboard.SetInitError("clipboard unavailable");
  h.Start();
  EXPECT_EQ(h.WaitForExit(), 1);
  EXPECT_TRUE(h.log.Has("AppService: clipboard unavailable"));
  EXPECT_FALSE(h.log.Has("Kelvarine: app.Run returned"));
}

TEST(StartupTest, UsageEventsOnceAtStartThenHourly) {
  AppHarness h;
  h.Build([](Options& o) { o.usage.baseURL = kUsageBase; });
  h.Start();
  auto sent = requestsTo(h.http, kUsageBase);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, std::string(kUsageBase) + "/v1/event/record");
  EXPECT_EQ(usageEvent(sent[0]), "app_open");
  // Nothing answers: each failure is one line.
  EXPECT_EQ(h.log.StartingWith("app open event report failed: ").size(), 1u);

  // At 59 minutes nothing more is sent. At 60 the first app_active goes out, and one hour later
  // the second, for 3 in all.
  h.Advance(59min);
  EXPECT_EQ(requestsTo(h.http, kUsageBase).size(), 1u);
  h.Advance(1min);
  h.Advance(1h);
  sent = requestsTo(h.http, kUsageBase);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(usageEvent(sent[1]), "app_active");
  EXPECT_EQ(usageEvent(sent[2]), "app_active");
  // The handler is never set here, so both hourly reports fail, each with one line.
  EXPECT_EQ(h.log.StartingWith("app active event report failed: ").size(), 2u);
}

}  // namespace
}  // namespace kv::app::testing
