import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyTheme, normaliseTheme, setBackgroundSync } from '../../src/theme';
import { installMockBridge } from '../helpers/bridge';

/** A controllable prefers-color-scheme query. */
function stubColourScheme(dark: boolean) {
  const listeners = new Set<(e: MediaQueryListEvent) => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, cb: (e: MediaQueryListEvent) => void) => listeners.add(cb),
    removeEventListener: (_: string, cb: (e: MediaQueryListEvent) => void) => listeners.delete(cb),
  };
  vi.stubGlobal('matchMedia', () => query);
  return {
    listeners,
    change(to: boolean) {
      query.matches = to;
      for (const cb of [...listeners]) cb({ matches: to } as MediaQueryListEvent);
    },
  };
}

const isDark = () => document.documentElement.classList.contains('dark');

describe('normaliseTheme', () => {
  it.each([
    ['light', 'light'],
    ['  DARK ', 'dark'],
    ['Light\n', 'light'],
    ['system', 'system'],
    ['sepia', 'system'],
    ['', 'system'],
    [undefined, 'system'],
  ])('%j → %s', (input, expected) => {
    expect(normaliseTheme(input)).toBe(expected);
  });
});

describe('applyTheme', () => {
  beforeEach(() => installMockBridge());
  afterEach(() => {
    setBackgroundSync(false);
    applyTheme('light');
    vi.unstubAllGlobals();
  });

  it('follows the system in "system" mode and stops following when switched to light', () => {
    const scheme = stubColourScheme(true);
    applyTheme('system');
    expect(isDark()).toBe(true);
    scheme.change(false);
    expect(isDark()).toBe(false);

    applyTheme(' LIGHT ');
    expect(scheme.listeners.size).toBe(0);
    scheme.change(true);
    expect(isDark()).toBe(false);
  });

  it('keeps a single subscription however often "system" is applied', () => {
    const scheme = stubColourScheme(false);
    applyTheme('system');
    applyTheme('sepia');
    expect(scheme.listeners.size).toBe(1);
  });

  it('paints the window background only while synchronisation is on', () => {
    stubColourScheme(false);
    const mock = installMockBridge(true);
    applyTheme('dark');
    expect(mock.callsOf('Window.SetBackgroundColour')).toEqual([]);

    setBackgroundSync(true);
    applyTheme('dark');
    applyTheme('light');
    expect(mock.callsOf('Window.SetBackgroundColour')).toEqual([
      [30, 30, 32, 255],
      [250, 250, 248, 255],
    ]);
  });

  it('ignores a failing background call', async () => {
    stubColourScheme(false);
    const mock = installMockBridge(true);
    mock.handle('Window.SetBackgroundColour', () => {
      throw new Error('no window');
    });
    setBackgroundSync(true);
    expect(() => applyTheme('dark')).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
    expect(isDark()).toBe(true);
  });
});
