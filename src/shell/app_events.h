#pragma once
// The events the native side sends to the pages, with their payloads. No
// other names are ever sent.

#include <string_view>

#include "shell/event_bus.h"

namespace kv::shell::events {

inline constexpr std::string_view kHistoryAdded = "history:added";    // none
inline constexpr std::string_view kClipUpdated = "clip:updated";      // clip id, 0: the whole list
inline constexpr std::string_view kQueueChanged = "queue:changed";    // every QueueItemDTO
inline constexpr std::string_view kQueueEnqueued = "queue:enqueued";  // the QueueItemDTO added
inline constexpr std::string_view kQueuePasted = "queue:pasted";      // the QueueItemDTO pasted
inline constexpr std::string_view kPanelShown = "panel:shown";        // true: shown, false: hidden
inline constexpr std::string_view kPanelDormant = "panel:dormant";    // none; registered, never sent
inline constexpr std::string_view kUpdateAvailable = "update:available";  // UpdateInfo

void RegisterAppEvents(EventBus& bus);

}  // namespace kv::shell::events
