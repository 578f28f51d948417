// A kelvarine-devserver process for one test file: the real program on the
// simulated desktop, with its own temporary data directory.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

const DEFAULT_BINARY = fileURLToPath(new URL('../../../build/dev/src/devserver/kelvarine-devserver', import.meta.url));
const START_TIMEOUT_MS = 20_000;

export interface SimWindow {
  window: number;
  title: string;
  url: string;
  visible: boolean;
  focused: boolean;
  alwaysOnTop: boolean;
  width: number;
  height: number;
  /** Where the window is on the desktop; null once closed. */
  bounds: DeskRect | null;
}

export interface SimApp {
  app: string;
  window: number;
  text: string;
  chords: string[];
}

/** A rectangle on the simulated desktop, in pixels. */
export interface DeskRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** How the overlay port draws an overlay. */
export interface OverlayStyle {
  font: { face: string; charHeight: number; weight: number };
  background: string;
  border: string | null;
  text: string;
  textInsets: { left: number; top: number; right: number; bottom: number };
  wrapped: boolean;
}

export interface Overlay {
  visible: boolean;
  text: string;
  shows: string[];
  bounds: DeskRect;
  style: OverlayStyle;
}

export interface Dialog {
  type: 'message' | 'save' | 'open';
  title: string;
  message?: string;
  defaultName?: string;
}

export interface TrayState {
  tooltip: string;
  /** Item labels; null for a separator. */
  menu: (string | null)[];
}

/** What `GET /control/state` answers (the fields the tests read). */
export interface DeskState {
  foreground: number;
  windows: SimWindow[];
  apps: SimApp[];
  tray: TrayState | null;
  toast: Overlay;
  preview: Overlay;
  clipboard: string;
  dialogs: Dialog[];
  dialogAnswersLeft: number;
  hotkeys: { mods: number; key: number }[];
  hookInstalled: boolean;
  /** The launch-at-login entry, null when there is none. */
  autostart: string | null;
  /** The program's outgoing requests so far. */
  httpRequests: { method: string; url: string }[];
  ended: boolean;
}

export type DialogAnswer =
  | { answer: 'button'; label: string }
  | { answer: 'path'; path: string }
  | { answer: 'fail'; error: string }
  | { answer: 'enter' | 'escape' | 'dismiss' };

export class Devserver {
  private constructor(
    private readonly child: ChildProcess,
    readonly origin: string,
    readonly token: string,
    private readonly stderr: string[],
  ) {}

  /** Starts the binary named by KELVARINE_DEVSERVER (default: the dev preset's build). */
  static async start(): Promise<Devserver> {
    const binary = process.env.KELVARINE_DEVSERVER ?? DEFAULT_BINARY;
    if (!existsSync(binary)) {
      throw new Error(`devserver binary not found at ${binary}; build it or set KELVARINE_DEVSERVER`);
    }
    const child = spawn(binary, [], { stdio: ['ignore', 'pipe', 'pipe'] });
    const stderr: string[] = [];
    createInterface({ input: child.stderr! }).on('line', (line) => stderr.push(line));
    const address = await new Promise<string>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`devserver did not start:\n${stderr.join('\n')}`)), START_TIMEOUT_MS);
      const lines = createInterface({ input: child.stdout! });
      lines.once('line', (line) => {
        clearTimeout(timer);
        const m = /^devserver: listening (\S+)$/.exec(line);
        if (m) resolve(m[1]);
        else reject(new Error(`unexpected first line from the devserver: ${line}`));
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`devserver exited (${code}) before listening:\n${stderr.join('\n')}`));
      });
    });
    const url = new URL(address);
    return new Devserver(child, url.origin, url.searchParams.get('token') ?? '', stderr);
  }

  /** The page address of the panel, or of the settings window. */
  pageURL(view: 'panel' | 'settings' = 'panel'): string {
    const query = new URLSearchParams({ token: this.token });
    if (view === 'settings') query.set('view', 'settings');
    return `${this.origin}/?${query}`;
  }

  /** A service call as the page makes it; a service error rejects with its text. */
  async call<T = unknown>(service: string, method: string, args: unknown[] = []): Promise<T> {
    const body = await this.post('/api/call', { service, method, args });
    if ('error' in body) throw new Error(String(body.error));
    return body.result as T;
  }

  /** A control action on the simulated desktop. */
  async control<T = unknown>(action: string, args: object = {}): Promise<T> {
    const body = await this.post(`/control/${action}`, args);
    if ('error' in body) throw new Error(`control ${action}: ${String(body.error)}`);
    return body.result as T;
  }

  copy(text: string, app?: string): Promise<unknown> {
    return this.control('copy', app ? { text, app } : { text });
  }

  keys(...keys: string[]): Promise<unknown> {
    return this.control('keys', { keys });
  }

  answerDialog(answer: DialogAnswer): Promise<unknown> {
    return this.control('dialog', answer);
  }

  async state(): Promise<DeskState> {
    const res = await fetch(`${this.origin}/control/state`, { headers: this.headers() });
    if (!res.ok) throw new Error(`control state: HTTP ${res.status}`);
    return (await res.json()) as DeskState;
  }

  /** The simulated window of the panel or of the settings view. */
  async window(view: 'panel' | 'settings'): Promise<SimWindow | undefined> {
    const windows = (await this.state()).windows;
    return windows.find((w) => (view === 'settings') === w.url.includes('settings'));
  }

  /** Quits through the tray, as a user would, and waits for the process to end. */
  async stop(): Promise<void> {
    if (this.child.exitCode !== null) return;
    const exited = new Promise<void>((resolve) => this.child.once('exit', () => resolve()));
    await this.control('quit', { via: 'tray' }).catch(() => this.child.kill('SIGTERM'));
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 10_000);
    await exited;
    clearTimeout(timer);
  }

  /** The devserver's own log lines so far, for failure messages. */
  log(): string {
    return this.stderr.join('\n');
  }

  private headers(): Record<string, string> {
    return { Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json' };
  }

  private async post(path: string, payload: unknown): Promise<Record<string, unknown>> {
    const res = await fetch(`${this.origin}${path}`, {
      method: 'POST',
      headers: this.headers(),
      body: JSON.stringify(payload),
    });
    const body = (await res.json()) as Record<string, unknown>;
    if (!res.ok && !('error' in body)) throw new Error(`${path}: HTTP ${res.status}`);
    return body;
  }
}
