// Shell operations outside the services: environment, browser, and the page's
// own window. They travel over the bridge as the pseudo-services "Shell" and
// "Window" (see frontend/BRIDGE.md); the window ones act on the calling page's window.
import { call, on } from './bridge';

export type Rgba = [number, number, number, number];

export const Shell = {
  /** "windows", "darwin" or "linux". */
  platform: () => call('Shell', 'Platform').then((v) => (typeof v === 'string' ? v : '')),
  openURL: (url: string) => call('Shell', 'OpenURL', [url]).then(() => undefined),
};

export const WindowOps = {
  setBackgroundColour: (c: Rgba) => call('Window', 'SetBackgroundColour', [...c]).then(() => undefined),
  minimise: () => call('Window', 'Minimise').then(() => undefined),
  toggleMaximise: () => call('Window', 'ToggleMaximise').then(() => undefined),
  isMaximised: () => call('Window', 'IsMaximised').then((v) => v === true),
  close: () => call('Window', 'Close').then(() => undefined),
};

export const WINDOW_STATE_EVENTS = ['window:resize', 'window:maximise', 'window:unmaximise', 'window:restore'];

/** Runs cb on each resize/maximise/unmaximise/restore of this page's window. */
export function onWindowStateChange(cb: () => void): () => void {
  const offs = WINDOW_STATE_EVENTS.map((name) => on(name, cb));
  return () => offs.forEach((off) => off());
}
