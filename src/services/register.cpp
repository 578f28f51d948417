/*
 * Each service is registered under one name, and each Method call binds a front-end method name to
 * a member function pointer on the chain that registry.Service returns. Every front-end name
 * listed here equals the member's own name. For QueueService only the members listed are reachable
 * from the front end.
 */
#include "services/register.h"

#include "services/clip_service.h"
#include "services/queue_service.h"
#include "shell/service_codecs.h"
#include "shell/service_registry.h"

namespace kv::services {

// Registration order is ClipService first, then QueueService, and every name is bound to a member
// of the object passed in, not to a copy.
void RegisterServices(shell::ServiceRegistry& registry, ClipService& clips, QueueService& queue) {
  registry.Service("ClipService", clips)
      .Method("ListHistory", &ClipService::ListHistory)
      .Method("ListFrequent", &ClipService::ListFrequent)
      .Method("CopyToClipboard", &ClipService::CopyToClipboard)
      .Method("CopyToClipboardAndHide", &ClipService::CopyToClipboardAndHide)
      .Method("PasteToFocus", &ClipService::PasteToFocus)
      .Method("PastePlainText", &ClipService::PastePlainText)
      .Method("HideWindow", &ClipService::HideWindow)
      .Method("Delete", &ClipService::Delete)
      .Method("Pin", &ClipService::Pin)
      .Method("Confirm", &ClipService::Confirm)
      .Method("ClearHistory", &ClipService::ClearHistory)
      .Method("ClearAllHistory", &ClipService::ClearAllHistory)
      .Method("ExportHistoryJSON", &ClipService::ExportHistoryJSON)
      .Method("ImportHistoryJSON", &ClipService::ImportHistoryJSON)
      .Method("ImportHistoryFromFile", &ClipService::ImportHistoryFromFile)
      .Method("ShowHoverPreview", &ClipService::ShowHoverPreview)
      .Method("ShowHoverPreviewByID", &ClipService::ShowHoverPreviewByID)
      .Method("HideHoverPreview", &ClipService::HideHoverPreview);

  // PasteNext is bound as well as PasteQueueHead, though it only forwards to it, so both names
  // paste the head. PasteQueueHeadForKey, AddText and the capture-handler calls (emitItemEnqueued,
  // syncQueueClipboard, emitQueueChanged) are not bound; PasteQueueHeadForKey is reached through
  // the keyboard hook that SettingsService wires up.
  registry.Service("QueueService", queue)
      .Method("Enable", &QueueService::Enable)
      .Method("IsEnabled", &QueueService::IsEnabled)
      .Method("SetMode", &QueueService::SetMode)
      .Method("GetMode", &QueueService::GetMode)
      .Method("SetDedup", &QueueService::SetDedup)
      .Method("IsDedup", &QueueService::IsDedup)
      .Method("SetPinWindow", &QueueService::SetPinWindow)
      .Method("IsPinWindow", &QueueService::IsPinWindow)
      .Method("NextIndex", &QueueService::NextIndex)
      .Method("ListQueue", &QueueService::ListQueue)
      .Method("PasteQueueHead", &QueueService::PasteQueueHead)
      .Method("PasteNext", &QueueService::PasteNext)
      .Method("PastePrevious", &QueueService::PastePrevious)
      .Method("RestoreLastPasted", &QueueService::RestoreLastPasted)
      .Method("RemoveFromQueue", &QueueService::RemoveFromQueue)
      .Method("ClearQueue", &QueueService::ClearQueue)
      .Method("ReorderQueue", &QueueService::ReorderQueue)
      .Method("UndoLast", &QueueService::UndoLast)
      .Method("ImportFromClipboard", &QueueService::ImportFromClipboard)
      .Method("MergeAndCopy", &QueueService::MergeAndCopy)
      .Method("AddFromHistory", &QueueService::AddFromHistory);
}

}  // namespace kv::services
