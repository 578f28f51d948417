// The panel's actions: service calls, the follow-up reloads and the messages.
import { useTranslation } from 'react-i18next';
import { ClipService, QueueService } from '../bridge/services';
import { errorText } from '../bridge/transport';
import type { Clip } from '../bridge/types';
import type { Tab } from './keys';
import type { usePanelData } from './usePanelData';
import type { MessageKind } from './usePanelMessage';

type Data = ReturnType<typeof usePanelData>;

export function usePanelActions(data: Data, setTab: (t: Tab) => void, show: (text: string, kind: MessageKind) => void) {
  const { t } = useTranslation();
  const fail = (err: unknown, fallbackKey: string) => show(errorText(err) || t(fallbackKey), 'error');

  return {
    async copy(clip: Clip) {
      try {
        await ClipService.copyToClipboardAndHide(clip.id);
        show(t('toast.copied'), 'ok');
      } catch (err) {
        fail(err, 'toast.copyFailed');
      }
    },

    async paste(clip: Clip) {
      try {
        await ClipService.pasteToFocus(clip.id);
        data.refreshFavourites();
        show(t('toast.pasted'), 'ok');
      } catch (err) {
        fail(err, 'toast.pasteFailed');
      }
    },

    async remove(clip: Clip): Promise<boolean> {
      try {
        await ClipService.delete(clip.id);
      } catch {
        return false;
      }
      data.refreshFavourites();
      show(t('toast.deleted'), 'ok');
      return true;
    },

    async pin(clip: Clip, pinned: boolean): Promise<boolean> {
      try {
        await ClipService.pin(clip.id, pinned);
      } catch {
        return false;
      }
      data.refreshFavourites();
      show(t(pinned ? 'toast.addedToFrequent' : 'toast.removedFromFrequent'), 'ok');
      return true;
    },

    async addToQueue(clip: Clip) {
      try {
        if (!data.queueEnabled) {
          await QueueService.enable(true);
          data.setQueueEnabled(true);
        }
        await QueueService.addFromHistory(clip.id);
        data.loadQueue();
        show(t('toast.addedToQueue'), 'ok');
      } catch (err) {
        fail(err, 'toast.enqueueFailed');
      }
    },

    async toggleQueue(on: boolean) {
      try {
        await QueueService.enable(on);
      } catch (err) {
        fail(err, 'toast.actionFailed');
        return;
      }
      data.setQueueEnabled(on);
      if (on) {
        setTab('queue');
      } else {
        data.setQueueItems([]);
        data.setNextIndex(-1);
        data.flash(null);
      }
      data.loadQueue();
      show(t(on ? 'toast.queueEnabled' : 'toast.queueExited'), 'ok');
    },

    async keepFront(on: boolean) {
      try {
        await QueueService.setPinWindow(on);
      } catch {
        return;
      }
      data.setKeepFront(on);
      show(t(on ? 'toast.keptFront' : 'toast.releasedFront'), 'ok');
    },

    async removeFromQueue(position: number) {
      try {
        await QueueService.removeFromQueue(position);
        data.loadQueue();
      } catch {
        // not shown: the row stays
      }
    },

    async reorderQueue(from: number, to: number) {
      try {
        await QueueService.reorderQueue(from, to);
        data.loadQueue();
      } catch {
        // not shown: the order stays
      }
    },
  };
}
