#include "services/capture.h"

#include <limits>
#include <utility>

#include "applog/applog.h"
#include "base/utf8.h"
#include "clipwatcher/watcher.h"
#include "coordinator/coordinator.h"
#include "platform/desktop_port.h"
#include "secrets/detect.h"
#include "services/case_fold.h"
#include "services/queue_service.h"
#include "shell/app_events.h"
#include "store/settings_keys.h"
#include "store/store.h"

namespace kv::services {
namespace {

// What an unset or unreadable `max_text_mb` means.
constexpr int64_t kMaxTextMBUnset = 4;

bool isWindowsPath(std::string_view s) { return s.find('\\') != std::string_view::npos; }

}  // namespace

std::set<std::string> parseExcludedApps(std::string_view list) {
  std::set<std::string> apps;
  while (!list.empty()) {
    const size_t end = list.find_first_of("\n\r,");
    const std::string_view piece = utf8::TrimSpace(list.substr(0, end));
    if (!piece.empty()) apps.emplace(piece);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
  }
  return apps;
}

bool isAppExcluded(std::string_view appID, std::string_view list) {
  if (appID.empty() || list.empty()) return false;
  const std::set<std::string> apps = parseExcludedApps(list);
  if (apps.contains(std::string(appID))) return true;
  // Windows paths ignore letter case; a bare file name never matches a path.
  if (!isWindowsPath(appID)) return false;
  for (const std::string& entry : apps) {
    if (isWindowsPath(entry) && EqualFold(entry, appID)) return true;
  }
  return false;
}

std::string FrontmostBundleID(platform::DesktopPort& desktop) {
  const platform::WindowId window = desktop.ForegroundWindow();
  if (window == 0) return {};
  const platform::ProcessId process = desktop.WindowProcess(window);
  if (process == 0) return {};
  return desktop.ProcessExecutablePath(process).value_or(std::string{});
}

std::string AppName(std::string_view executablePath) {
  const size_t slash = executablePath.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
  if (name.size() > 4 && utf8::EqualFoldASCII(name.substr(name.size() - 4), ".exe")) name.remove_suffix(4);
  return std::string(name);
}

Result<std::optional<store::Clip>> ingestClipboard(store::Store& store, std::string_view text, std::string_view app) {
  const store::IntLookup limit = store.getIntSetting(store::keys::kMaxTextMB);
  const int64_t maxMB = limit.found && !limit.error ? limit.value : kMaxTextMBUnset;
  // A limit too large to count in bytes is no limit.
  if (maxMB >= 1 && maxMB <= std::numeric_limits<int64_t>::max() / kMiB &&
      static_cast<int64_t>(text.size()) > maxMB * kMiB) {
    return std::optional<store::Clip>{};
  }

  const bool sensitive = secrets::ContainsSecret(text);
  if (sensitive && !store.GetBoolSetting(store::keys::kCollectSecrets, true).value) {
    return std::optional<store::Clip>{};
  }
  return store.AddClip(text, store::kSourceWatch, sensitive, app);
}

CapturePolicy::CapturePolicy(coordinator::Coordinator& coord, QueueService& queue, platform::DesktopPort& desktop)
    : coord_(coord), queue_(queue), desktop_(desktop) {}

void CapturePolicy::Install(clipwatcher::Watcher& watcher) {
  watcher.SetCaptureFilter([this] { return captureFilter(); });
  watcher.SetHandler([this](const std::string& text) { return captureHandler(text); });
}

bool CapturePolicy::captureFilter() {
  store::Store* store = coord_.GetStore();
  const std::string list = store ? store->GetStringSetting(store::keys::kExcludedApps, "").value : std::string{};
  // With nothing excluded there is no need to ask the desktop.
  if (list.empty()) return true;
  return !isAppExcluded(FrontmostBundleID(desktop_), list);
}

bool CapturePolicy::captureHandler(const std::string& text) {
  store::Store* store = coord_.GetStore();
  if (store == nullptr) return false;

  // The newest entry again: not stored anew (its time stays), but still queued.
  const bool latest = store->IsLatestContent(text);
  if (!latest) {
    const Result<std::optional<store::Clip>> ingested =
        ingestClipboard(*store, text, AppName(FrontmostBundleID(desktop_)));
    if (!ingested) {
      noteStoreFailure(ingested.error());
      return false;
    }
    noteStoreWorks();
    if (!*ingested) return false;
  }

  queue::Queue& queue = coord_.GetQueue();
  if (queue.IsEnabled()) {
    if (queue.Enqueue(text)) {
      queue_.emitItemEnqueued();
    } else {
      // Refused (full): the copy replaced the clipboard; put the head back.
      queue_.syncQueueClipboard();
    }
  }
  if (!latest) coord_.Emit(shell::events::kHistoryAdded);
  return true;
}

// Every failure is logged; the user hears of it once when storing starts
// failing, and not again within the notice interval.
void CapturePolicy::noteStoreFailure(const Error& error) {
  applog::Log("capture: store clip failed: {}", error.message);
  const std::chrono::nanoseconds now = coord_.Runner().clock().Monotonic();
  {
    std::lock_guard lock(failureMu_);
    if (std::exchange(storeFailing_, true)) return;
    if (lastNoticeAt_ && now - *lastNoticeAt_ < kStoreFailingNoticeInterval) return;
    lastNoticeAt_ = now;
  }
  coord_.ShowMessageHUD(coord_.Text(i18n::Msg::StoreFailingToast));
}

void CapturePolicy::noteStoreWorks() {
  {
    std::lock_guard lock(failureMu_);
    if (!std::exchange(storeFailing_, false)) return;
  }
  applog::Log("capture: storing clips works again");
}

}  // namespace kv::services
