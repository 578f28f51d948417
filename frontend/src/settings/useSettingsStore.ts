// Loading and saving the settings record, with the header's save status.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toPermissions } from '../bridge/records';
import { ClipService, SettingsService } from '../bridge/services';
import { userErrorText } from '../bridge/transport';
import type { PermissionStatus, SettingsData } from '../bridge/types';
import { applyLanguage } from '../i18n';
import { applyTheme } from '../theme';

export const SAVED_MS = 2000;
export const FLASH_MS = 2500;

export type SaveState = 'idle' | 'saving' | 'saved' | 'error';

export interface SaveStatus {
  state: SaveState;
  text: string;
}

export function useSettingsStore() {
  const { t } = useTranslation();
  const [settings, setSettings] = useState<SettingsData | null>(null);
  const [permissions, setPermissions] = useState<PermissionStatus>(() => toPermissions({}));
  const [working, setWorkingState] = useState<SettingsData | null>(null);
  const workingRef = useRef<SettingsData | null>(null);
  const [status, setStatusState] = useState<SaveStatus>({ state: 'idle', text: '' });
  const settingsRef = useRef<SettingsData | null>(null);
  settingsRef.current = settings;
  /** The message of a refused value, shown at its field. */
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<keyof SettingsData, string>>>({});
  /** null while no load has failed; else what to tell the user. */
  const [loadError, setLoadError] = useState<string | null>(null);
  const tRef = useRef(t);
  tRef.current = t;
  const statusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Only the latest load or save may replace what the view shows.
  const generation = useRef(0);
  // Saves reach the service one after another, so the last change the user
  // made is the one stored (two calls in flight may be served in any order).
  const lastSave = useRef<Promise<void> | null>(null);

  const setWorking = useCallback((w: SettingsData) => {
    workingRef.current = w;
    setWorkingState(w);
  }, []);

  const setStatus = useCallback((s: SaveStatus, resetAfterMs?: number) => {
    if (statusTimer.current !== null) clearTimeout(statusTimer.current);
    statusTimer.current = null;
    setStatusState(s);
    if (resetAfterMs !== undefined) {
      statusTimer.current = setTimeout(() => {
        statusTimer.current = null;
        setStatusState({ state: 'idle', text: '' });
      }, resetAfterMs);
    }
  }, []);

  const load = useCallback(async (): Promise<void> => {
    const gen = generation.current;
    const [s, p] = await Promise.all([
      SettingsService.getSettings(),
      SettingsService.checkPermissions().catch(() => toPermissions({})),
    ]);
    if (gen !== generation.current) return;
    setSettings(s);
    setPermissions(p);
    setWorking(s);
    applyLanguage(s.language || 'zh-CN');
    applyTheme(s.theme);
  }, [setWorking]);

  const retryLoad = useCallback(() => {
    setLoadError(null);
    load().catch((err) => {
      console.error('GetSettings failed', err);
      setLoadError(userErrorText(err, tRef.current('toast.loadFailed')));
    });
  }, [load]);

  useEffect(retryLoad, [retryLoad]);

  useEffect(
    () => () => {
      if (statusTimer.current !== null) clearTimeout(statusTimer.current);
    },
    [],
  );

  /**
   * Saves the record. A refused value goes back to the stored one, so it is
   * neither shown as set nor sent again with a later save; the message shows
   * at the field that changed.
   */
  const save = useCallback(
    async (record?: SettingsData, field?: keyof SettingsData): Promise<void> => {
      const data = record ?? workingRef.current;
      if (!data) return;
      const gen = ++generation.current;
      setStatus({ state: 'saving', text: '' });
      if (field) setFieldErrors((e) => ({ ...e, [field]: undefined }));
      try {
        const previous = lastSave.current;
        const sent = previous
          ? previous.then(() => SettingsService.updateSettings(data))
          : SettingsService.updateSettings(data);
        const settled = sent.then(
          () => undefined,
          () => undefined,
        );
        lastSave.current = settled;
        void settled.then(() => {
          if (lastSave.current === settled) lastSave.current = null;
        });
        await sent;
      } catch (err) {
        if (gen !== generation.current) return;
        const text = userErrorText(err, t('toast.saveFailed'));
        setStatus({ state: 'error', text });
        if (settingsRef.current) setWorking(settingsRef.current);
        if (field) setFieldErrors((e) => ({ ...e, [field]: text }));
        return;
      }
      if (gen !== generation.current) return;
      applyLanguage(data.language || 'zh-CN');
      applyTheme(data.theme);
      setSettings(data);
      await load().catch((err) => console.error('GetSettings failed', err));
      if (gen === generation.current) setStatus({ state: 'saved', text: t('common.saved') }, SAVED_MS);
    },
    [load, setStatus, setWorking, t],
  );

  /**
   * Asks before a lower history limit or a shorter retention deletes entries,
   * naming how many; false when the user declined.
   */
  const confirmTrim = useCallback(
    async (next: SettingsData): Promise<boolean> => {
      const stored = settingsRef.current;
      if (!stored) return true;
      const lowered = next.maxHistory < stored.maxHistory || next.historyRetention !== stored.historyRetention;
      if (!lowered) return true;
      const count = await SettingsService.countTrimmedBy(next.maxHistory, next.historyRetention);
      if (count <= 0) return true;
      return ClipService.confirm(
        t('common.confirm'),
        t('preferences.history.trimConfirm', { count }),
        t('common.delete'),
      );
    },
    [t],
  );

  /** Saves `next` (changed in `field`) once a needed confirmation is given; else shows the stored record again. */
  const saveField = useCallback(
    async (next: SettingsData, field: keyof SettingsData): Promise<void> => {
      let go = true;
      if (field === 'maxHistory' || field === 'historyRetention') {
        try {
          go = await confirmTrim(next);
        } catch (err) {
          go = false;
          setFieldErrors((e) => ({ ...e, [field]: userErrorText(err, t('toast.saveFailed')) }));
        }
      }
      if (!go) {
        if (settingsRef.current) setWorking(settingsRef.current);
        return;
      }
      return save(next, field);
    },
    [confirmTrim, save, setWorking, t],
  );

  /** Puts a value into the working copy and saves at once. */
  const setField = useCallback(
    <K extends keyof SettingsData>(key: K, value: SettingsData[K]) => {
      if (!workingRef.current) return Promise.resolve();
      const next = { ...workingRef.current, [key]: value };
      setWorking(next);
      return saveField(next, key);
    },
    [saveField, setWorking],
  );

  /** Changes the working copy only (typing in a number or text field). */
  const editField = useCallback(
    <K extends keyof SettingsData>(key: K, value: SettingsData[K]) => {
      if (!workingRef.current) return;
      setWorking({ ...workingRef.current, [key]: value });
    },
    [setWorking],
  );

  /** Saves the field on blur when it differs from the stored record. */
  const commitField = useCallback(
    (key: keyof SettingsData) => {
      if (workingRef.current && settings && workingRef.current[key] !== settings[key]) {
        void saveField(workingRef.current, key);
      }
    },
    [saveField, settings],
  );

  /** A value the field itself refuses (not a whole number in range): shown there, never saved. */
  const setFieldError = useCallback((key: keyof SettingsData, text: string) => {
    setFieldErrors((e) => ({ ...e, [key]: text || undefined }));
  }, []);

  const flash = useCallback(
    (text: string, isError: boolean) => setStatus({ state: isError ? 'error' : 'saved', text }, FLASH_MS),
    [setStatus],
  );

  return {
    settings,
    permissions,
    working,
    status,
    fieldErrors,
    loadError,
    retryLoad,
    save,
    setField,
    editField,
    commitField,
    setFieldError,
    flash,
  };
}
