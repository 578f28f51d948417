// The platform-* class on the root element and the body selects fonts and corner shapes.
const PLATFORM_CLASSES = ['platform-darwin', 'platform-windows', 'platform-linux'] as const;

/** First guess from the browser's platform string, before the shell has answered. */
export function guessPlatform(platformString: string): 'windows' | 'darwin' | null {
  if (/win/i.test(platformString)) return 'windows';
  if (/mac/i.test(platformString)) return 'darwin';
  return null;
}

/** Sets exactly one platform class, or none for an unknown name. */
export function setPlatformClass(name: string | null): void {
  const cls = `platform-${name ?? ''}`;
  for (const el of [document.documentElement, document.body]) {
    el.classList.remove(...PLATFORM_CLASSES);
    if ((PLATFORM_CLASSES as readonly string[]).includes(cls)) el.classList.add(cls);
  }
}

export type ViewName = 'panel' | 'settings';

export function chooseView(url: { search: string; hash: string }): ViewName {
  const view = new URLSearchParams(url.search).get('view');
  return view === 'settings' || url.hash.includes('settings') ? 'settings' : 'panel';
}
