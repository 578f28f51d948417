// Typed calls of the bound services; every answer is completed with defaults.
import { call } from './bridge';
import {
  list,
  toClip,
  toHistoryPage,
  toImportResult,
  toPermissions,
  toQueueItem,
  toSettings,
  toUpdateInfo,
} from './records';
import type {
  Clip,
  HistoryImportResult,
  HistoryPage,
  PermissionStatus,
  QueueItemDTO,
  SettingsData,
  UpdateInfo,
} from './types';

const nothing = (): void => undefined;
const asBool = (v: unknown): boolean => v === true;
const asString = (v: unknown): string => (typeof v === 'string' ? v : '');

function clip(method: string, args: unknown[] = []): Promise<unknown> {
  return call('ClipService', method, args);
}
function queue(method: string, args: unknown[] = []): Promise<unknown> {
  return call('QueueService', method, args);
}
function settings(method: string, args: unknown[] = []): Promise<unknown> {
  return call('SettingsService', method, args);
}
function update(method: string, args: unknown[] = []): Promise<unknown> {
  return call('UpdateService', method, args);
}

export const ClipService = {
  listHistory: (offset: number, limit: number, keyword: string): Promise<HistoryPage> =>
    clip('ListHistory', [offset, limit, keyword]).then(toHistoryPage),
  listFrequent: (limit: number): Promise<Clip[]> =>
    clip('ListFrequent', [limit]).then((v) => list(v, toClip)),
  copyToClipboardAndHide: (id: number) => clip('CopyToClipboardAndHide', [id]).then(nothing),
  pasteToFocus: (id: number) => clip('PasteToFocus', [id]).then(nothing),
  delete: (id: number) => clip('Delete', [id]).then(nothing),
  pin: (id: number, pinned: boolean) => clip('Pin', [id, pinned]).then(nothing),
  confirm: (title: string, message: string, confirmLabel: string) =>
    clip('Confirm', [title, message, confirmLabel]).then(asBool),
  hideWindow: () => clip('HideWindow').then(nothing),
  showHoverPreview: (text: string, top: number, height: number) =>
    clip('ShowHoverPreview', [text, top, height]).then(asBool),
  showHoverPreviewByID: (id: number, top: number, height: number) =>
    clip('ShowHoverPreviewByID', [id, top, height]).then(asBool),
  hideHoverPreview: () => clip('HideHoverPreview').then(nothing),
  exportHistoryJSON: (pinnedOnly: boolean) => clip('ExportHistoryJSON', [pinnedOnly]).then(asString),
  importHistoryFromFile: (): Promise<HistoryImportResult> =>
    clip('ImportHistoryFromFile').then(toImportResult),
  clearHistory: () => clip('ClearHistory').then(asBool),
  clearAllHistory: (includePinned: boolean) => clip('ClearAllHistory', [includePinned]).then(asBool),
};

export const QueueService = {
  listQueue: (): Promise<QueueItemDTO[]> => queue('ListQueue').then((v) => list(v, toQueueItem)),
  isEnabled: () => queue('IsEnabled').then(asBool),
  enable: (on: boolean) => queue('Enable', [on]).then(nothing),
  isPinWindow: () => queue('IsPinWindow').then(asBool),
  setPinWindow: (on: boolean) => queue('SetPinWindow', [on]).then(nothing),
  nextIndex: () => queue('NextIndex').then((v) => (typeof v === 'number' ? v : -1)),
  addFromHistory: (id: number) => queue('AddFromHistory', [id]).then(nothing),
  removeFromQueue: (position: number) => queue('RemoveFromQueue', [position]).then(nothing),
  reorderQueue: (from: number, to: number) => queue('ReorderQueue', [from, to]).then(nothing),
};

export const SettingsService = {
  getSettings: (): Promise<SettingsData> => settings('GetSettings').then(toSettings),
  updateSettings: (data: SettingsData) => settings('UpdateSettings', [data]).then(nothing),
  /** How many entries a save with this limit and retention would delete. */
  countTrimmedBy: (maxHistory: number, retention: string) =>
    settings('CountTrimmedBy', [maxHistory, retention]).then((v) => (typeof v === 'number' ? v : 0)),
  checkPermissions: (): Promise<PermissionStatus> => settings('CheckPermissions').then(toPermissions),
  suspendGlobalShortcuts: () => settings('SuspendGlobalShortcuts').then(nothing),
  resumeGlobalShortcuts: () => settings('ResumeGlobalShortcuts').then(nothing),
};

export const UpdateService = {
  getAppVersion: () => update('GetAppVersion').then(asString),
  /** null when the service has no information. */
  checkForUpdates: (force: boolean): Promise<UpdateInfo | null> =>
    update('CheckForUpdates', [force]).then((v) => (v === null || v === undefined ? null : toUpdateInfo(v))),
  getAutoCheck: () => update('GetAutoCheck').then(asBool),
  setAutoCheck: (on: boolean) => update('SetAutoCheck', [on]).then(nothing),
  ignoreVersion: (version: string) => update('IgnoreVersion', [version]).then(nothing),
  openDownloadURL: (url: string) => update('OpenDownloadURL', [url]).then(nothing),
  openDownloadPage: () => update('OpenDownloadPage').then(nothing),
};
