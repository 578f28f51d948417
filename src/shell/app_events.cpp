/*
 * Registers each event name with the payload kind the bus checks it against. Register uses
 * insert_or_assign, so a second call leaves the same table.
 */
#include "shell/app_events.h"

#include <string>
#include <utility>

namespace kv::shell::events {

void RegisterAppEvents(EventBus& bus) {
  const std::pair<std::string_view, PayloadKind> table[] = {
      {kHistoryAdded, PayloadKind::None},       {kClipUpdated, PayloadKind::Int64},
      {kQueueChanged, PayloadKind::RecordList}, {kQueueEnqueued, PayloadKind::Record},
      {kQueuePasted, PayloadKind::Record},      {kPanelShown, PayloadKind::Bool},
      {kPanelDormant, PayloadKind::None},       {kUpdateAvailable, PayloadKind::Record},
  };
  for (const auto& [name, kind] : table) bus.Register(std::string(name), kind);
}

}  // namespace kv::shell::events
