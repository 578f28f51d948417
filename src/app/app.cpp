/*
 * Builds and runs the program's object graph. BuildApp starts logging and fills in a default
 * database opener. It then constructs App::Graph, whose members are created in declaration order,
 * each taking references to those above it, and binds the services and events to the shell. After
 * that it opens the store and creates the panel, tray and usage reporter. Run hands the thread to
 * the shell with three callbacks: starting the registered services (showing a database dialog if
 * they fail), onStarted for background usage reports and the repair notice, and shutting the
 * services down. quit() lets the quit guard pass and arms the watchdog before asking the shell to
 * quit on its UI thread.
 */
#include "app/app.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "app/quit_guard.h"
#include "app/quit_watchdog.h"
#include "app/tray_icon.h"
#include "clipwatcher/watcher.h"
#include "config/build_config.h"
#include "coordinator/coordinator.h"
#include "focus/focus_memory.h"
#include "hotkey/hook.h"
#include "hud/overlays.h"
#include "i18n/texts.h"
#include "queue/queue.h"
#include "services/capture.h"
#include "services/clip_service.h"
#include "services/paste_sequence.h"
#include "services/queue_service.h"
#include "services/register.h"
#include "services/settings_service.h"
#include "shell/app_events.h"
#include "shell/event_bus.h"
#include "shell/service_registry.h"
#include "shell/shell_port.h"
#include "store/store.h"

namespace kv::app {
namespace {

using namespace std::chrono_literals;

// Spacing of the "app active" reports. The loop in onStarted sleeps before each report, so the
// first one comes an hour after start.
constexpr auto kUsageInterval = 1h;

void registerUpdateService(shell::ServiceRegistry& registry, updates::UpdateService& updates) {
  using updates::UpdateService;
  registry.Service("UpdateService", updates)
      .Method("CheckForUpdates", &UpdateService::CheckForUpdates)
      .Method("GetAppVersion", &UpdateService::GetAppVersion)
      .Method("GetAutoCheck", &UpdateService::GetAutoCheck)
      .Method("SetAutoCheck", &UpdateService::SetAutoCheck)
      .Method("GetIgnoredVersion", &UpdateService::GetIgnoredVersion)
      .Method("IgnoreVersion", &UpdateService::IgnoreVersion)
      .Method("OpenDownloadURL", &UpdateService::OpenDownloadURL)
      .Method("OpenDownloadPage", &UpdateService::OpenDownloadPage)
      .Method("OpenReleasePage", &UpdateService::OpenReleasePage)
      .OnStartup([&updates] { return updates.ServiceStartup(); });
}

// The language of the user's session, for what is said before the stored
// setting can be read.
std::string sessionLanguage() {
  // The first variable that is set and non-empty decides, and later ones are never read. For
  // example, with LC_ALL unset, LC_MESSAGES="" and LANG="en_US.UTF-8", the result is "en". With
  // LC_MESSAGES="de_DE", the result is "" even if LANG is English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::string_view(value).starts_with("en") ? "en" : "";
  }
  return "";
}

// The data directory and the log file; the first line names both.
void startLogging(const Options& options, platform::SystemPort& system) {
  // Either failure returns without a word, because there is no log file yet to write the reason
  // to.
  auto dir = options.dataDir();
  if (!dir) return;
  auto log = options.setUpLog(*dir);
  if (!log) return;
  applog::Log("Kelvarine {} starting on {} (log: {})", config::kVersion, system.Description(), log->string());
}

}  // namespace

// Members are declared, and so created, in the start-up order; the ones
// created later in that order (store, windows, tray, usage events) are filled
// in by BuildApp.
struct App::Graph {
  // bus and queue have no initializer here but are declared before coordinator, so they are
  // default-constructed before it takes references to them. The lambdas capturing this (openStore,
  // closeStore) only run after construction has finished.
  Graph(Ports p, shell::ShellPort& s, TaskRunner& r, Options o)
      : ports(std::move(p)),
        shell(s),
        runner(r),
        options(std::move(o)),
        focus(ports.desktop),
        overlays(ports.overlays, ports.desktop, runner,
                 [&s](std::function<void()> fn) { s.RunOnUIThreadAndWait(std::move(fn)); }),
        watcher(ports.clipboard, runner),
        coordinator(coordinator::Deps{.shell = shell,
                                      .events = bus,
                                      .runner = runner,
                                      .desktop = ports.desktop,
                                      .focus = focus,
                                      .overlays = overlays,
                                      .queue = queue,
                                      .watcher = watcher}),
        hook(ports.keyboardHook),
        paste(coordinator, focus, ports.keys, hook),
        queueService(coordinator, paste),
        settings(coordinator, queueService,
                 services::SettingsPlatform{.hotkeys = ports.hotkeys,
                                            .hook = hook,
                                            .autostart = ports.autostart,
                                            .executablePath = ports.executablePath,
                                            .platformName = ports.platformName}),
        clips(coordinator, paste),
        updates(coordinator, ports.http, ports.system, options.update),
        capture(coordinator, queueService, ports.desktop),
        appService(AppServiceDeps{.coordinator = coordinator,
                                  .queue = queueService,
                                  .settings = settings,
                                  .capture = capture,
                                  .focus = focus,
                                  .desktop = ports.desktop,
                                  .openStore = [this] { return openStore(); },
                                  .shellLog = options.shellLog}),
        watchdog(options.quitDeadline, {.closeStore =
                                            [this] {
                                              // The watchdog can fire when no store was ever
                                              // opened, hence the null check. The close result is
                                              // dropped because the process is ended right after.
                                              if (store) (void)store->Close();
                                            },
                                        .endProcess = options.endProcess}) {
    // Both calls run after every member exists, since they need the bus and both services fully
    // constructed.
    shell::events::RegisterAppEvents(bus);
    services::LinkSettingsClipHotkeys(&settings, &clips);
  }

  // Opens the database and keeps it for the rest of the run.
  Result<store::Store*> openStore() {
    // Called once from BuildApp and again from AppService::ServiceStartup if that first attempt
    // failed. A failure keeps its error for tellStoreUnavailable. On success the Graph owns the
    // store and hands out a raw pointer valid for the Graph's lifetime.
    auto opened = options.openStore();
    if (!opened) {
      storeError = opened.error();
      return Fail(opened.error());
    }
    store = std::move(*opened);
    return store.get();
  }

  void bindToShell();
  void createTray();
  void onStarted();
  void tellRepair();
  void tellStoreUnavailable();
  void reportUsage(std::string_view event, std::string_view what);
  void quit();

  Ports ports;
  shell::ShellPort& shell;
  TaskRunner& runner;
  Options options;

  shell::EventBus bus;
  focus::FocusMemory focus;
  hud::Overlays overlays;
  queue::Queue queue;
  clipwatcher::Watcher watcher;
  coordinator::Coordinator coordinator;
  hotkey::KeyboardHook hook;
  services::PasteSequence paste;
  services::QueueService queueService;
  services::SettingsService settings;
  services::ClipService clips;
  updates::UpdateService updates;
  services::CapturePolicy capture;
  AppService appService;
  // The shell asks ShouldQuit through the guard set in bindToShell; quit() calls Allow before it
  // asks the shell to quit.
  QuitGuard quitGuard;
  shell::ServiceRegistry registry;

  // Null until openStore succeeds.
  std::unique_ptr<store::Store> store;
  std::optional<Error> storeError;  // the last failed open
  // Shared so that the right-click handler can hold only a weak pointer to it.
  std::shared_ptr<shell::Tray> tray;
  // Created at the end of BuildApp. reportUsage dereferences it, so onStarted may only run after
  // BuildApp has returned.
  std::unique_ptr<updates::EventService> usage;
  // Last: disarmed first when the graph goes, once the runner has joined.
  QuitWatchdog watchdog;
};

// The services in their start-up order, the pages' calls, the events to the
// pages and the quit guard.
void App::Graph::bindToShell() {
  // AppService is registered first. Its startup opens the store if needed and starts the watcher
  // before the other services start.
  registry.Service("AppService", appService)
      .OnStartup([this] { return appService.ServiceStartup(); })
      .OnShutdown([this] { return appService.ServiceShutdown(); });
  services::RegisterServices(registry, clips, queueService);
  services::RegisterSettingsService(registry, settings);
  registerUpdateService(registry, updates);

  shell.SetPageCallHandler(registry.PageCallHandlerOn(runner));
  // Every event published on the bus is forwarded to the pages with the same name and payload.
  bus.Subscribe([this](const std::string& name, const shell::Json& payload) { shell.EmitToPages(name, payload); });
  shell.SetQuitGuard([this] { return quitGuard.ShouldQuit(); });
}

void App::Graph::createTray() {
  // The tray is built on the UI thread and the call waits, so tray is set when createTray returns.
  // If NewTray gives nothing, the coordinator gets no tray, no menu and no click handlers.
  shell.RunOnUIThreadAndWait([&] {
    tray = shell.NewTray();
    if (!tray) return;
    const std::span<const uint8_t> icon = TrayIconPNG();
    tray->SetIcon(std::vector<uint8_t>(icon.begin(), icon.end()));
    coordinator.SetSystemTray(tray);
    coordinator.SetupTrayMenu([this] { quit(); });
    tray->SetClickHandler([this] { coordinator.ToggleWindow(); });
    // A weak pointer avoids the tray owning itself through its own handler. Once the tray is gone,
    // a right-click does nothing.
    tray->SetRightClickHandler([weak = std::weak_ptr<shell::Tray>(tray)] {
      if (auto t = weak.lock()) t->OpenMenu();
    });
  });
}

void App::Graph::onStarted() {
  applog::Log("Kelvarine started");
  coordinator.EnsureHiddenWebViewSuspended();
  // Both reports run on the runner so the UI thread is not held. The first task ignores the stop
  // token. The second ends when Sleep returns false, which happens when ~App shuts the runner
  // down.
  runner.Start([this](std::stop_token) { reportUsage("app_open", "app open"); });
  runner.Start([this](std::stop_token stop) {
    while (runner.Sleep(kUsageInterval, stop)) reportUsage("app_active", "app active");
  });
  tellRepair();
}

// Said once the program runs, without holding up its start.
void App::Graph::tellRepair() {
  // Only a store that was repaired on open produces a message. The text is formatted here and
  // moved into a runner task, so the dialog never delays start-up.
  const store::Store* opened = coordinator.GetStore();
  if (opened == nullptr || !opened->Repaired()) return;
  const store::Repair& repair = *opened->Repaired();
  std::string message =
      i18n::Format(i18n::Msg::DatabaseRepaired, coordinator.Language(), repair.keptAside.string(), repair.savedClips);
  runner.Start([this, message = std::move(message)](std::stop_token) {
    (void)shell.ShowMessageDialog({.kind = shell::DialogKind::Warning,
                                   .title = std::string(kAppName),
                                   .message = message,
                                   .buttons = {},
                                   .defaultButton = std::nullopt,
                                   .cancelButton = std::nullopt});
  });
}

// The program is about to end because of the database: the user must
// learn why, not only the log.
void App::Graph::tellStoreUnavailable() {
  // Shows nothing if a store is in place (the failure lay elsewhere) or if no open ever failed.
  // The dialog is modal, inside the startup callback, so it appears before Run returns 1.
  if (coordinator.GetStore() != nullptr || !storeError) return;
  (void)shell.ShowMessageDialog({.kind = shell::DialogKind::Error,
                                 .title = std::string(kAppName),
                                 .message = i18n::Format(i18n::Msg::DatabaseUnavailable, sessionLanguage(),
                                                         storeError->message),
                                 .buttons = {},
                                 .defaultButton = std::nullopt,
                                 .cancelButton = std::nullopt});
}

void App::Graph::reportUsage(std::string_view event, std::string_view what) {
  // A failed report is only logged. `what` is the wording for the log line, and `event` is the
  // name recorded.
  if (auto sent = usage->Record(event); !sent) applog::Log("{} event report failed: {}", what, sent.error().message);
}

void App::Graph::quit() {
  // Allow must come before shell.Quit, or the guard would refuse this quit. The watchdog is armed
  // before quitting starts, so a shutdown that hangs still ends the process after quitDeadline,
  // with the store closed first.
  quitGuard.Allow();
  watchdog.Arm();
  shell.RunOnUIThreadAndWait([this] { shell.Quit(); });
}

std::unique_ptr<App> BuildApp(Ports ports, shell::ShellPort& shell, TaskRunner& runner, Options options) {
  // Logging comes first so that its opening line precedes every other log line. The default opener
  // copies the dataDir function and keeps a reference to the runner.
  startLogging(options, ports.system);
  if (!options.openStore) {
    options.openStore = [dataDir = options.dataDir, &runner]() -> Result<std::unique_ptr<store::Store>> {
      auto dir = dataDir();
      if (!dir) return Fail(dir.error());
      return store::Store::Open(*dir, runner);
    };
  }

  auto graph = std::make_unique<App::Graph>(std::move(ports), shell, runner, std::move(options));
  App::Graph& g = *graph;
  g.bindToShell();
  // A failure here is not fatal. ServiceStartup tries again through openStore, and only a second
  // failure makes Run show the dialog and return 1.
  if (auto opened = g.openStore(); opened) {
    g.coordinator.SetStore(*opened);
  } else {
    applog::Log("open store failed: {}", opened.error().message);
  }
  g.coordinator.CreatePanel();
  g.createTray();
  g.coordinator.BindDockReopenToSettings();
  // Built after the open attempt, so it receives the open store or null.
  g.usage = std::make_unique<updates::EventService>(g.coordinator.GetStore(), g.ports.http, g.options.usage);
  // The constructor is private and BuildApp is a friend, so std::make_unique cannot be used here.
  return std::unique_ptr<App>(new App(std::move(graph)));
}

App::App(std::unique_ptr<Graph> graph) : g_(std::move(graph)) {}

// Joining the runner's tasks while every Graph member still exists keeps those tasks from touching
// destroyed objects. The Graph is destroyed only after this body ends.
App::~App() { g_->runner.Shutdown(); }

int App::Run(std::function<void()> started) {
  // shell.Run blocks until the application ends. `started` is captured by reference, which holds
  // because it outlives this call.
  auto ran = g_->shell.Run({.startup =
                                [this] {
                                  // A failed start is passed back to the shell after the dialog;
                                  // Run then logs the error and returns 1.
                                  auto services = g_->registry.StartServices();
                                  // Said while the shell still runs, before the fatal end.
                                  if (!services) g_->tellStoreUnavailable();
                                  return services;
                                },
                            .started =
                                [this, &started] {
                                  g_->onStarted();
                                  if (started) started();
                                },
                            .shutdown = [this] { g_->registry.ShutdownServices(); }});
  if (!ran) {
    applog::Log("{}", ran.error().message);
    return 1;
  }
  applog::Log("Kelvarine: app.Run returned");
  return 0;
}

// The accessors below return references into the Graph, valid for as long as the App exists.
void App::Quit() { g_->quit(); }

coordinator::Coordinator& App::Coordinator() { return g_->coordinator; }
services::SettingsService& App::Settings() { return g_->settings; }
services::ClipService& App::Clips() { return g_->clips; }
services::QueueService& App::QueueService() { return g_->queueService; }
shell::EventBus& App::Events() { return g_->bus; }
const shell::ServiceRegistry& App::Services() const { return g_->registry; }

}  // namespace kv::app
