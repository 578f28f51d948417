// Records as they cross the bridge; keys are the service-side JSON keys.

export interface Clip {
  id: number;
  content: string;
  contentHash: string;
  createdAt: number;
  lastUsedAt?: number;
  useCount: number;
  pinned: boolean;
  source: string;
  isSensitive: boolean;
}

export interface HistoryPage {
  list: Clip[];
  /** Absent when the service sent no number: the pager then counts the rows it received. */
  total?: number;
  hasMore: boolean;
  /** The service stopped counting at `total`: more entries match. */
  totalCapped: boolean;
  /** A /pattern/ search stopped at its bounds after checking this many entries. */
  patternChecked?: number;
  /** Nothing matched: searches one edit apart that find something. */
  suggestions?: string[];
}

export interface QueueItemDTO {
  id: number;
  content: string;
  index: number;
}

export interface SettingsData {
  queueEnabled: boolean;
  queuePinWindow: boolean;
  queueMode: string;
  queueDedup: boolean;
  maxHistory: number;
  windowWidth: number;
  windowHeight: number;
  toggleHotkey: string;
  plainPasteHotkey: string;
  pastePreviousHotkey: string;
  winV: boolean;
  launchAtLogin: boolean;
  excludedApps: string;
  historyRetention: string;
  clearHistoryOnQuit: boolean;
  previewHoverEnabled: boolean;
  previewHoverDelayMs: string;
  previewSpaceEnabled: boolean;
  maxTextMb: number;
  collectSecrets: boolean;
  redactSecrets: boolean;
  updateOnReuse: boolean;
  language: string;
  usageStatsEnabled: boolean;
  theme: string;
}

export interface PermissionStatus {
  accessibility: boolean;
  inputMonitoring: boolean;
  hotkeysReady: boolean;
  permissionsGranted: boolean;
  platform: string;
  message: string;
  hint: string;
}

export interface UpdateInfo {
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  changelog: string;
  changelogs: Record<string, string>;
  publishedAt: string;
  downloadURL: string;
  releasePageURL: string;
  platform: string;
}

export interface HistoryImportResult {
  /** Clips kept after the import. */
  imported: number;
  skipped: number;
  /** Imported clips the history limit deleted again. */
  dropped: number;
}
