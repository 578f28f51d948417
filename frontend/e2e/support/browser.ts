// Headless Chromium (the system's package) driven by playwright-core, one
// browser per test file; pages stand in for the program's web windows.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import type { Devserver } from './devserver';

const CHROMIUM = process.env.KELVARINE_CHROMIUM ?? '/usr/bin/chromium';
// Without these Chromium keeps dialling Google's hosts, which a closed network refuses.
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const OUTPUT_DIR =
  process.env.KELVARINE_E2E_OUTPUT ?? fileURLToPath(new URL('../../test-output/e2e', import.meta.url));

export type View = 'panel' | 'settings';

export interface OpenOptions {
  colorScheme?: 'light' | 'dark';
}

/** A page of the program plus the script errors it raised. */
export interface ProgramPage {
  page: Page;
  errors: string[];
}

export class BrowserSession {
  private readonly contexts: BrowserContext[] = [];

  private constructor(private readonly browser: Browser) {}

  static async launch(): Promise<BrowserSession> {
    return new BrowserSession(await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS }));
  }

  /**
   * Opens the view in a tab sized like the program's own window for it, and
   * waits until the page follows the program's events.
   */
  async open(server: Devserver, view: View, options: OpenOptions = {}): Promise<ProgramPage> {
    const window = await server.window(view);
    const viewport = window ? { width: window.width, height: window.height } : { width: 360, height: 600 };
    const context = await this.browser.newContext({ viewport, colorScheme: options.colorScheme ?? 'light' });
    this.contexts.push(context);
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (err) => errors.push(err.message));
    // The devserver answers the event stream once the subscription is in place.
    const subscribed = page.waitForResponse((r) => r.url().includes('/api/events'));
    await page.goto(server.pageURL(view));
    await subscribed;
    return { page, errors };
  }

  async closePages(): Promise<void> {
    await Promise.all(this.contexts.splice(0).map((c) => c.close()));
  }

  async close(): Promise<void> {
    await this.closePages();
    await this.browser.close();
  }
}

/** Saves a full-window screenshot into the test output; returns its path. */
export async function screenshot(page: Page, name: string): Promise<string> {
  mkdirSync(OUTPUT_DIR, { recursive: true });
  const path = join(OUTPUT_DIR, `${name}.png`);
  await page.screenshot({ path, animations: 'disabled' });
  return path;
}
