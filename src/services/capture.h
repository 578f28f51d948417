#pragma once
// What a clipboard change does to the history and the queue. The watcher
// asks the capture filter before it reads (copies made while an excluded
// application is in front are never read) and hands each new text to the
// capture handler, which stores it unless it is already the newest entry,
// too large or a secret that must not be collected, queues it while queue
// mode is on, and announces "history:added".
//
// The settings involved are read from the store on every change, so a saved
// change applies to the next copy. A failed foreground query ends in the
// application not being excluded. A copy the store fails to keep (a full
// disk) is logged, and the user is told once while storing fails; the next
// copy simply tries again, so capture recovers by itself.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "store/clip.h"

namespace kv::clipwatcher {
class Watcher;
}
namespace kv::coordinator {
class Coordinator;
}
namespace kv::platform {
class DesktopPort;
}
namespace kv::store {
class Store;
}

namespace kv::services {

class QueueService;

// 1 MiB, the unit of `max_text_mb`.
inline constexpr int64_t kMiB = 1024 * 1024;

// The `excluded_apps` text as a set: split at line feeds, carriage returns
// and commas, each piece trimmed, empty pieces dropped.
std::set<std::string> parseExcludedApps(std::string_view list);

// Whether copies made while `appID` is in front are excluded. An exact entry
// matches; a Windows path (one with a backslash) also matches an entry with a
// backslash that differs only in letter case. An empty id never matches.
bool isAppExcluded(std::string_view appID, std::string_view list);

// The full executable path of the process owning the foreground window;
// empty when there is none or it cannot be queried.
std::string FrontmostBundleID(platform::DesktopPort& desktop);

// The name the search box's app: filter knows an application by: the
// executable's file name without a Windows ".exe" ("firefox", "Code").
std::string AppName(std::string_view executablePath);

// Stores a copied text with source "watch" unless it exceeds `max_text_mb`
// (4 when unset or unreadable; 0 or less: no limit) or holds a secret while
// `collect_secrets` is off (nullopt), with the name of the application it
// came from (none when unknown). The error is the store's.
Result<std::optional<store::Clip>> ingestClipboard(store::Store& store, std::string_view text,
                                                   std::string_view app = {});

// The least time between two notices that copies cannot be stored.
inline constexpr std::chrono::minutes kStoreFailingNoticeInterval{10};

class CapturePolicy {
 public:
  CapturePolicy(coordinator::Coordinator& coord, QueueService& queue, platform::DesktopPort& desktop);
  CapturePolicy(const CapturePolicy&) = delete;
  CapturePolicy& operator=(const CapturePolicy&) = delete;

  // Puts the filter and the handler on the watcher.
  void Install(clipwatcher::Watcher& watcher);

  // True: the clipboard may be read.
  bool captureFilter();
  // The watcher's handler: `text` is trimmed and not empty. True when the
  // text is in the history afterwards (stored now, or already the newest).
  bool captureHandler(const std::string& text);

 private:
  void noteStoreFailure(const Error& error);
  void noteStoreWorks();

  coordinator::Coordinator& coord_;
  QueueService& queue_;
  platform::DesktopPort& desktop_;

  std::mutex failureMu_;
  bool storeFailing_ = false;
  std::optional<std::chrono::nanoseconds> lastNoticeAt_;  // monotonic
};

}  // namespace kv::services
