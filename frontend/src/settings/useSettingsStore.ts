// Loading and saving the settings record, with the header's save status.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toPermissions } from '../bridge/records';
import { SettingsService } from '../bridge/services';
import { errorText } from '../bridge/transport';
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
  const statusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Only the latest load or save may replace what the view shows.
  const generation = useRef(0);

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

  useEffect(() => {
    load().catch((err) => console.error('GetSettings failed', err));
  }, [load]);

  useEffect(
    () => () => {
      if (statusTimer.current !== null) clearTimeout(statusTimer.current);
    },
    [],
  );

  const save = useCallback(
    async (record?: SettingsData): Promise<void> => {
      const data = record ?? workingRef.current;
      if (!data) return;
      const gen = ++generation.current;
      setStatus({ state: 'saving', text: '' });
      try {
        await SettingsService.updateSettings(data);
      } catch (err) {
        if (gen === generation.current) setStatus({ state: 'error', text: errorText(err) });
        return;
      }
      if (gen !== generation.current) return;
      applyLanguage(data.language || 'zh-CN');
      applyTheme(data.theme);
      setSettings(data);
      await load().catch((err) => console.error('GetSettings failed', err));
      if (gen === generation.current) setStatus({ state: 'saved', text: t('common.saved') }, SAVED_MS);
    },
    [load, setStatus, t],
  );

  /** Puts a value into the working copy and saves at once. */
  const setField = useCallback(
    <K extends keyof SettingsData>(key: K, value: SettingsData[K]) => {
      if (!workingRef.current) return Promise.resolve();
      const next = { ...workingRef.current, [key]: value };
      setWorking(next);
      return save(next);
    },
    [save, setWorking],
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
      if (workingRef.current && settings && workingRef.current[key] !== settings[key]) void save();
    },
    [save, settings],
  );

  const flash = useCallback(
    (text: string, isError: boolean) => setStatus({ state: isError ? 'error' : 'saved', text }, FLASH_MS),
    [setStatus],
  );

  return { settings, permissions, working, status, save, setField, editField, commitField, flash };
}
