// Update state of the About section: checks, the "update:available" event,
// ignoring a version and opening the download.
import { useCallback, useEffect, useRef, useState } from 'react';
import { onUpdateAvailable } from '../bridge/events';
import { UpdateService } from '../bridge/services';
import { userErrorText } from '../bridge/transport';
import type { UpdateInfo } from '../bridge/types';
import { BUILD_VERSION } from '../config';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'upToDate' | 'error';

export const OPENING_MS = 1500;

/** Release notes for the interface language, else Chinese or English by the interface, else the single text. */
export function releaseNotes(info: UpdateInfo, language: string): string {
  const c = info.changelogs;
  const chinese = !language.startsWith('en');
  return c[language] || (chinese ? c['zh-CN'] : c['en-US']) || info.changelog;
}

/** The website with "/" for an English interface, "/zh/" otherwise. */
export function websiteAddress(base: string, language: string): string {
  return base.replace(/\/+$/, '') + (language.startsWith('en') ? '/' : '/zh/');
}

export function useUpdates() {
  const [version, setVersion] = useState(BUILD_VERSION);
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const [status, setStatus] = useState<UpdateStatus>('idle');
  const [error, setError] = useState('');
  const [autoCheck, setAutoCheckState] = useState(true);
  const [opening, setOpening] = useState(false);
  const openingTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    UpdateService.getAppVersion()
      .then((v) => v && setVersion(v))
      .catch(() => undefined);
    UpdateService.getAutoCheck()
      .then(setAutoCheckState)
      .catch(() => undefined);
    UpdateService.checkForUpdates(false)
      .then((i) => {
        if (i?.updateAvailable) {
          setInfo(i);
          setStatus('available');
        }
      })
      .catch(() => undefined);
    const off = onUpdateAvailable((i) => {
      if (!i.updateAvailable) return;
      setInfo(i);
      setStatus('available');
    });
    return () => {
      off();
      if (openingTimer.current !== null) clearTimeout(openingTimer.current);
    };
  }, []);

  const check = useCallback(async () => {
    setStatus('checking');
    setError('');
    try {
      const i = await UpdateService.checkForUpdates(true);
      if (i === null) {
        setStatus('upToDate');
        return;
      }
      setInfo(i);
      setStatus(i.updateAvailable ? 'available' : 'upToDate');
    } catch (err) {
      setError(userErrorText(err, ''));
      setStatus('error');
    }
  }, []);

  const ignore = useCallback(async () => {
    if (!info) return;
    try {
      await UpdateService.ignoreVersion(info.latestVersion);
      setStatus('idle');
    } catch (err) {
      console.error('IgnoreVersion failed', err);
    }
  }, [info]);

  const openDownloadPage = useCallback(() => {
    UpdateService.openDownloadPage().catch((err) => console.error('OpenDownloadPage failed', err));
  }, []);

  const download = useCallback(async () => {
    const url = info?.downloadURL ?? '';
    if (!url) {
      openDownloadPage();
      return;
    }
    setOpening(true);
    try {
      await UpdateService.openDownloadURL(url);
    } catch (err) {
      console.error('OpenDownloadURL failed', err);
      openDownloadPage();
    }
    if (openingTimer.current !== null) clearTimeout(openingTimer.current);
    openingTimer.current = setTimeout(() => {
      openingTimer.current = null;
      setOpening(false);
    }, OPENING_MS);
  }, [info, openDownloadPage]);

  const setAutoCheck = useCallback((on: boolean) => {
    setAutoCheckState(on);
    UpdateService.setAutoCheck(on).catch((err) => console.error('SetAutoCheck failed', err));
  }, []);

  return { version, info, status, error, autoCheck, opening, check, ignore, download, openDownloadPage, setAutoCheck };
}
