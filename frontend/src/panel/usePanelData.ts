// The panel's data outside the history list: favourites, queue state, preview
// settings, and the show/hide and event rules that keep them fresh.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { onHistoryChanged, onPanelShown, onQueueChanged, onQueueEnqueued, onQueuePasted } from '../bridge/events';
import { ClipService, QueueService, SettingsService } from '../bridge/services';
import type { Clip, QueueItemDTO } from '../bridge/types';
import { applyLanguage } from '../i18n';
import { applyTheme } from '../theme';
import type { Tab } from './keys';
import { derivePreviewSettings, INITIAL_PREVIEW_SETTINGS, type PreviewSettings } from './previewSettings';
import type { MessageKind } from './usePanelMessage';

export const FAVOURITES_LIMIT = 50;
export const FLASH_MS = 900;

interface Options {
  setTab(tab: Tab): void;
  focusSearch(): void;
  showMessage(text: string, kind: MessageKind): void;
}

export function usePanelData({ setTab, focusSearch, showMessage }: Options) {
  const { t } = useTranslation();
  const [openToken, setOpenToken] = useState(0);
  const shown = useRef(false);
  const firstShowDone = useRef(false);
  const frequentStale = useRef(true);
  const queueStale = useRef(true);
  const [queueItems, setQueueItems] = useState<QueueItemDTO[]>([]);
  const [queueEnabled, setQueueEnabled] = useState(false);
  const [keepFront, setKeepFront] = useState(false);
  const [nextIndex, setNextIndex] = useState(-1);
  const [favourites, setFavourites] = useState<Clip[]>([]);
  const [previewSettings, setPreviewSettings] = useState<PreviewSettings>(INITIAL_PREVIEW_SETTINGS);
  const [flashItemId, setFlashItemId] = useState<number | null>(null);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const loadFavourites = useCallback(() => {
    frequentStale.current = false;
    ClipService.listFrequent(FAVOURITES_LIMIT)
      .then(setFavourites)
      .catch((err) => console.error('ListFrequent failed', err));
  }, []);

  /** Now while shown; else at the next show. */
  const refreshFavourites = useCallback(() => {
    if (shown.current) loadFavourites();
    else frequentStale.current = true;
  }, [loadFavourites]);

  const loadQueue = useCallback(() => {
    queueStale.current = false;
    const log = (what: string) => (err: unknown) => console.error(`${what} failed`, err);
    QueueService.listQueue().then(setQueueItems).catch(log('ListQueue'));
    QueueService.isEnabled().then(setQueueEnabled).catch(log('IsEnabled'));
    QueueService.isPinWindow().then(setKeepFront).catch(log('IsPinWindow'));
    QueueService.nextIndex().then(setNextIndex).catch(log('NextIndex'));
  }, []);

  const loadPreviewSettings = useCallback(() => {
    SettingsService.getSettings()
      .then((s) => {
        setPreviewSettings(derivePreviewSettings(s));
        applyLanguage(s.language || 'zh-CN');
        applyTheme(s.theme);
      })
      .catch(() => undefined);
  }, []);

  const flash = useCallback((id: number | null) => {
    if (flashTimer.current !== null) clearTimeout(flashTimer.current);
    flashTimer.current = null;
    setFlashItemId(id);
    if (id === null) return;
    flashTimer.current = setTimeout(() => {
      flashTimer.current = null;
      setFlashItemId(null);
    }, FLASH_MS);
  }, []);

  useEffect(() => {
    const offs = [
      onPanelShown((isShown) => {
        if (!isShown) {
          shown.current = false;
          frequentStale.current = true;
          queueStale.current = true;
          return;
        }
        shown.current = true;
        if (firstShowDone.current) {
          if (frequentStale.current) loadFavourites();
          if (queueStale.current) loadQueue();
        } else {
          firstShowDone.current = true;
          loadQueue();
          loadFavourites();
        }
        loadPreviewSettings();
        setOpenToken((n) => n + 1);
        requestAnimationFrame(focusSearch);
      }),
      onHistoryChanged(refreshFavourites),
      onQueueChanged((items) => {
        if (!shown.current) {
          queueStale.current = true;
          return;
        }
        setQueueItems(items);
        QueueService.nextIndex()
          .then(setNextIndex)
          .catch(() => undefined);
      }),
      onQueueEnqueued((item) => {
        if (!shown.current) {
          queueStale.current = true;
          return;
        }
        setTab('queue');
        flash(item.id);
      }),
      onQueuePasted(() => {
        refreshFavourites();
        QueueService.isEnabled()
          .then((on) => {
            setQueueEnabled(on);
            if (!on) showMessage(t('toast.queueDrained'), 'ok');
          })
          .catch(() => undefined);
      }),
    ];
    return () => offs.forEach((off) => off());
  }, [loadFavourites, loadQueue, loadPreviewSettings, refreshFavourites, flash, setTab, focusSearch, showMessage, t]);

  useEffect(() => {
    const onFocus = () => {
      if (!shown.current) return;
      loadPreviewSettings();
      focusSearch();
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [loadPreviewSettings, focusSearch]);

  useEffect(
    () => () => {
      if (flashTimer.current !== null) clearTimeout(flashTimer.current);
    },
    [],
  );

  return {
    openToken,
    queueItems,
    setQueueItems,
    queueEnabled,
    setQueueEnabled,
    keepFront,
    setKeepFront,
    nextIndex,
    setNextIndex,
    favourites,
    previewSettings,
    flashItemId,
    flash,
    loadQueue,
    refreshFavourites,
  };
}
