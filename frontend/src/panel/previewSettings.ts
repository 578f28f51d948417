import type { SettingsData } from '../bridge/types';

export type HoverDelay = 'ms300' | 'ms500' | 'ms1000';

export interface PreviewSettings {
  hoverEnabled: boolean;
  hoverDelayMs: HoverDelay;
  spaceEnabled: boolean;
}

export const INITIAL_PREVIEW_SETTINGS: PreviewSettings = {
  hoverEnabled: false,
  hoverDelayMs: 'ms500',
  spaceEnabled: true,
};

const DELAYS: Record<HoverDelay, number> = { ms300: 300, ms500: 500, ms1000: 1000 };

export function normaliseHoverDelay(v: string): HoverDelay {
  return v === 'ms300' || v === 'ms1000' ? v : 'ms500';
}

export function hoverDelayMillis(d: HoverDelay): number {
  return DELAYS[d];
}

export function derivePreviewSettings(s: SettingsData): PreviewSettings {
  return {
    hoverEnabled: s.previewHoverEnabled,
    hoverDelayMs: normaliseHoverDelay(s.previewHoverDelayMs),
    spaceEnabled: s.previewSpaceEnabled !== false,
  };
}
