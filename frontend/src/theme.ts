// Theme mode ("system" | "light" | "dark") applied as the root element's `dark`
// class; in the settings window the native window background follows it.
import { WindowOps, type Rgba } from './bridge/shell';

export type ThemeMode = 'system' | 'light' | 'dark';

const DARK_BACKGROUND: Rgba = [30, 30, 32, 255];
const LIGHT_BACKGROUND: Rgba = [250, 250, 248, 255];

let stopFollowingSystem: (() => void) | null = null;
let backgroundSync = false;

export function normaliseTheme(value: string | undefined | null): ThemeMode {
  const v = (value ?? '').trim().toLowerCase();
  return v === 'light' || v === 'dark' ? v : 'system';
}

/** Only the settings window turns this on; the panel's background stays as the shell made it. */
export function setBackgroundSync(on: boolean): void {
  backgroundSync = on;
}

function setDark(dark: boolean): void {
  document.documentElement.classList.toggle('dark', dark);
  if (backgroundSync) {
    WindowOps.setBackgroundColour(dark ? DARK_BACKGROUND : LIGHT_BACKGROUND).catch(() => undefined);
  }
}

export function applyTheme(value: string | undefined | null): ThemeMode {
  const mode = normaliseTheme(value);
  stopFollowingSystem?.();
  stopFollowingSystem = null;
  if (mode !== 'system') {
    setDark(mode === 'dark');
    return mode;
  }
  const query = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
  setDark(query?.matches ?? false);
  if (query) {
    const onChange = (e: MediaQueryListEvent) => setDark(e.matches);
    query.addEventListener('change', onChange);
    stopFollowingSystem = () => query.removeEventListener('change', onChange);
  }
  return mode;
}
