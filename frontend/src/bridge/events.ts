// The named events the interface follows, with their payloads completed.
import { on } from './bridge';
import { list, toQueueItem, toUpdateInfo } from './records';
import type { QueueItemDTO, UpdateInfo } from './types';

export const Events = {
  historyAdded: 'history:added',
  clipUpdated: 'clip:updated',
  queueChanged: 'queue:changed',
  queueEnqueued: 'queue:enqueued',
  queuePasted: 'queue:pasted',
  panelShown: 'panel:shown',
  updateAvailable: 'update:available',
} as const;

/** "history:added" and "clip:updated" both mean: the history lists went stale. */
export function onHistoryChanged(cb: () => void): () => void {
  const a = on(Events.historyAdded, () => cb());
  const b = on(Events.clipUpdated, () => cb());
  return () => {
    a();
    b();
  };
}

/** true when the panel was shown; only an explicit false means hidden. */
export function onPanelShown(cb: (shown: boolean) => void): () => void {
  return on(Events.panelShown, (d) => cb(d !== false));
}

export function onQueueChanged(cb: (items: QueueItemDTO[]) => void): () => void {
  return on(Events.queueChanged, (d) => cb(list(d, toQueueItem)));
}

export function onQueueEnqueued(cb: (item: QueueItemDTO) => void): () => void {
  return on(Events.queueEnqueued, (d) => cb(toQueueItem(d)));
}

export function onQueuePasted(cb: (item: QueueItemDTO) => void): () => void {
  return on(Events.queuePasted, (d) => cb(toQueueItem(d)));
}

export function onUpdateAvailable(cb: (info: UpdateInfo) => void): () => void {
  return on(Events.updateAvailable, (d) => cb(toUpdateInfo(d)));
}
