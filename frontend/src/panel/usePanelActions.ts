// The panel's actions: service calls, the follow-up reloads and the messages.
import { useEffect, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { onPanelShown } from '../bridge/events';
import { ClipService, QueueService } from '../bridge/services';
import { userErrorText } from '../bridge/transport';
import type { Clip } from '../bridge/types';
import type { Tab } from './keys';
import type { usePanelData } from './usePanelData';
import { DeferredDeletes, UNDO_MS } from './deferredDeletes';
import type { MessageAction, MessageKind } from './usePanelMessage';

type Data = ReturnType<typeof usePanelData>;

/** How a list shows a delete that may still be undone. */
export interface DeleteView {
  /** Takes the row out of the list at once. */
  hide(): void;
  /** Brings the row back (undo, or the store refused the delete). */
  restore(): void;
  /** The store deleted it. */
  done(): void;
}

export function usePanelActions(
  data: Data,
  setTab: (t: Tab) => void,
  show: (text: string, kind: MessageKind, action?: MessageAction) => void,
  hideMessage: () => void,
) {
  const { t } = useTranslation();
  const fail = (err: unknown, fallbackKey: string) => show(userErrorText(err, t(fallbackKey)), 'error');
  const deletes = useMemo(() => new DeferredDeletes(), []);

  useEffect(() => {
    const flush = () => void deletes.flush();
    const off = onPanelShown((shown) => {
      if (!shown) flush();
    });
    window.addEventListener('pagehide', flush);
    return () => {
      off();
      window.removeEventListener('pagehide', flush);
      flush();
    };
  }, [deletes]);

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

    /** Deletes after the undo time; the message offers Undo until then. */
    remove(clip: Clip, view: DeleteView): void {
      view.hide();
      const undo = deletes.schedule(
        clip.id,
        async () => {
          try {
            await ClipService.delete(clip.id);
          } catch {
            view.restore();
            return;
          }
          view.done();
          data.refreshFavourites();
        },
        view.restore,
      );
      const run = () => {
        undo();
        hideMessage();
      };
      show(t('toast.deleted'), 'ok', { label: t('common.undo'), run, ms: UNDO_MS });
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
