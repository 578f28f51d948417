// Per-test program and per-file browser, plus the steps every scenario shares.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';
import type { SettingsData } from '../../src/bridge/types';
import { enUS } from '../../src/i18n/en-US';
import { zhCN } from '../../src/i18n/zh-CN';
import { BrowserSession, type OpenOptions, type ProgramPage, type View } from './browser';
import { Devserver } from './devserver';

/** The other application the user copies from and pastes into. */
export const EDITOR = '/usr/bin/gedit';

export const texts = { zh: zhCN, en: enUS } as const;

export interface Program {
  server: Devserver;
  /** Opens a view; it follows the program's events once this resolves. */
  open(view: View, options?: OpenOptions): Promise<Page>;
}

/**
 * Each test gets a fresh program (new data directory) and fresh tabs; a test
 * fails when its pages raised a script error.
 */
export function useProgram(): Program {
  let browser: BrowserSession;
  let pages: ProgramPage[] = [];
  const program = { server: undefined as unknown as Devserver } as Program;

  beforeAll(async () => {
    browser = await BrowserSession.launch();
  });
  afterAll(async () => {
    await browser?.close();
  });
  beforeEach(async () => {
    program.server = await Devserver.start();
  });
  afterEach(async () => {
    const errors = pages.flatMap((p) => p.errors);
    pages = [];
    await browser.closePages();
    await program.server.stop();
    expect(errors, 'script errors in the page').toEqual([]);
  });

  program.open = async (view, options) => {
    const opened = await browser.open(program.server, view, options);
    pages.push(opened);
    await watchStatus(opened.page);
    return opened.page;
  };
  return program;
}

/** The user works in the editor and opens the panel with its shortcut. */
export async function summonPanel(server: Devserver): Promise<void> {
  await server.control('focus', { app: EDITOR });
  await server.keys('Alt+C');
  await expect.poll(async () => (await server.window('panel'))?.visible).toBe(true);
}

/** The text the editor has received so far. */
export async function editorText(server: Devserver): Promise<string> {
  return (await server.state()).apps.find((a) => a.app === EDITOR)?.text ?? '';
}

/** The texts of the rows of the list on screen, top first. */
export function rowTexts(page: Page): Promise<string[]> {
  return page.locator('[role="option"]:visible .row-text').allTextContents();
}

export function getSettings(server: Devserver): Promise<SettingsData> {
  return server.call<SettingsData>('SettingsService', 'GetSettings');
}

/** Changes settings the way another window would, through the service. */
export async function updateSettings(server: Devserver, patch: Partial<SettingsData>): Promise<void> {
  await server.call('SettingsService', 'UpdateSettings', [{ ...(await getSettings(server)), ...patch }]);
}

export async function historyClips(server: Devserver): Promise<{ id: number; content: string }[]> {
  type Page = { list: { id: number; content: string }[] };
  return (await server.call<Page>('ClipService', 'ListHistory', [0, 100, ''])).list;
}

/** The history's texts, newest first. */
export async function historyTexts(server: Devserver): Promise<string[]> {
  return (await historyClips(server)).map((c) => c.content);
}

/**
 * Starts recording, afresh, every text the page's status line shows, so that
 * a scenario can tell what was shown in between (a message lasts only 2.5 s).
 */
export async function watchStatus(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { __statusLog?: string[] };
    const watching = w.__statusLog !== undefined;
    w.__statusLog = [];
    if (watching) return;
    const note = () => {
      const shown = document.querySelector('[role="status"]')?.textContent ?? '';
      const seen = w.__statusLog ?? [];
      if (shown !== '' && shown !== seen.at(-1)) seen.push(shown);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

/** The status texts seen since `watchStatus`, in order, repeats collapsed. */
export function statusLog(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __statusLog: string[] }).__statusLog);
}

/** Waits until the status line has shown the text, even if it has gone again since. */
export async function statusShown(page: Page, shown: string): Promise<void> {
  await expect.poll(() => statusLog(page)).toContain(shown);
}
