// Completes received records: absent or mistyped keys get their defaults,
// a null list becomes empty, a null map becomes empty.
import type {
  Clip,
  HistoryImportResult,
  HistoryPage,
  PermissionStatus,
  QueueItemDTO,
  SettingsData,
  UpdateInfo,
} from './types';

type Raw = Record<string, unknown>;

function obj(v: unknown): Raw {
  return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Raw) : {};
}
function num(v: unknown, dflt = 0): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : dflt;
}
function str(v: unknown, dflt = ''): string {
  return typeof v === 'string' ? v : dflt;
}
function bool(v: unknown, dflt = false): boolean {
  return typeof v === 'boolean' ? v : dflt;
}
export function list<T>(v: unknown, item: (x: unknown) => T): T[] {
  return Array.isArray(v) ? v.map(item) : [];
}
function stringMap(v: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, x] of Object.entries(obj(v))) if (typeof x === 'string') out[k] = x;
  return out;
}

export function toClip(v: unknown): Clip {
  const r = obj(v);
  const clip: Clip = {
    id: num(r.id),
    content: str(r.content),
    contentHash: str(r.contentHash),
    createdAt: num(r.createdAt),
    useCount: num(r.useCount),
    pinned: bool(r.pinned),
    source: str(r.source),
    isSensitive: bool(r.isSensitive),
  };
  if (typeof r.lastUsedAt === 'number') clip.lastUsedAt = r.lastUsedAt;
  return clip;
}

export function toHistoryPage(v: unknown): HistoryPage {
  const r = obj(v);
  const page: HistoryPage = { list: list(r.list, toClip), hasMore: bool(r.hasMore), totalCapped: bool(r.totalCapped) };
  if (typeof r.total === 'number' && Number.isFinite(r.total)) page.total = r.total;
  if (typeof r.patternChecked === 'number' && Number.isFinite(r.patternChecked)) page.patternChecked = r.patternChecked;
  if (Array.isArray(r.suggestions)) page.suggestions = r.suggestions.filter((s): s is string => typeof s === 'string');
  return page;
}

export function toQueueItem(v: unknown): QueueItemDTO {
  const r = obj(v);
  return { id: num(r.id), content: str(r.content), index: num(r.index) };
}

// The switches that the service defaults to on, and the text-size limit, keep
// their service defaults: a record missing them must not read as "off" and be
// saved back that way.
export function toSettings(v: unknown): SettingsData {
  const r = obj(v);
  return {
    queueEnabled: bool(r.queueEnabled),
    queuePinWindow: bool(r.queuePinWindow),
    queueMode: str(r.queueMode),
    queueDedup: bool(r.queueDedup),
    maxHistory: num(r.maxHistory),
    windowWidth: num(r.windowWidth),
    windowHeight: num(r.windowHeight),
    toggleHotkey: str(r.toggleHotkey),
    plainPasteHotkey: str(r.plainPasteHotkey),
    pastePreviousHotkey: str(r.pastePreviousHotkey),
    winV: bool(r.winV),
    launchAtLogin: bool(r.launchAtLogin),
    excludedApps: str(r.excludedApps),
    historyRetention: str(r.historyRetention),
    clearHistoryOnQuit: bool(r.clearHistoryOnQuit),
    previewHoverEnabled: bool(r.previewHoverEnabled),
    previewHoverDelayMs: str(r.previewHoverDelayMs),
    previewSpaceEnabled: r.previewSpaceEnabled !== false,
    maxTextMb: num(r.maxTextMb, 4),
    collectSecrets: r.collectSecrets !== false,
    redactSecrets: r.redactSecrets !== false,
    updateOnReuse: bool(r.updateOnReuse),
    language: str(r.language),
    usageStatsEnabled: bool(r.usageStatsEnabled, true),
    theme: str(r.theme),
  };
}

export function toPermissions(v: unknown): PermissionStatus {
  const r = obj(v);
  return {
    accessibility: bool(r.accessibility),
    inputMonitoring: bool(r.inputMonitoring),
    hotkeysReady: bool(r.hotkeysReady),
    permissionsGranted: bool(r.permissionsGranted),
    platform: str(r.platform),
    message: str(r.message),
    hint: str(r.hint),
  };
}

export function toUpdateInfo(v: unknown): UpdateInfo {
  const r = obj(v);
  return {
    currentVersion: str(r.currentVersion),
    latestVersion: str(r.latestVersion),
    updateAvailable: bool(r.updateAvailable),
    changelog: str(r.changelog),
    changelogs: stringMap(r.changelogs),
    publishedAt: str(r.publishedAt),
    downloadURL: str(r.downloadURL),
    releasePageURL: str(r.releasePageURL),
    platform: str(r.platform),
  };
}

export function toImportResult(v: unknown): HistoryImportResult {
  const r = obj(v);
  return { imported: num(r.imported), skipped: num(r.skipped), dropped: num(r.dropped) };
}
