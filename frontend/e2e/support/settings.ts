// Steps and readings shared by the settings-window scenarios.
import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import type { OpenOptions } from './browser';
import type { Devserver, TrayState } from './devserver';
import { historyClips, texts, watchStatus, type Program } from './fixture';

export type Lang = keyof typeof texts;

/** A dictionary text by its dotted key, English falling back to Chinese as the page does. */
export function text(lang: Lang, key: string, vars: Record<string, string | number> = {}): string {
  const lookup = (dict: unknown) =>
    key.split('.').reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], dict);
  const found = lookup(texts[lang]) ?? lookup(texts.zh);
  if (typeof found !== 'string') throw new Error(`no text for ${key}`);
  return found.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(vars[name]));
}

export async function tray(server: Devserver): Promise<TrayState | null> {
  return (await server.state()).tray;
}

/** Copies the texts in order from the application, then pins those named. */
export async function seedHistory(
  server: Devserver,
  clips: { text: string; app: string }[],
  pinned: string[] = [],
): Promise<void> {
  for (const clip of clips) await server.copy(clip.text, clip.app);
  for (const clip of await historyClips(server)) {
    if (pinned.includes(clip.content)) await server.call('ClipService', 'Pin', [clip.id, true]);
  }
}

export async function pinnedTexts(server: Devserver): Promise<string[]> {
  const list = await server.call<{ content: string }[]>('ClipService', 'ListFrequent', [50]);
  return list.map((c) => c.content);
}

const MODS: Record<string, number> = { Alt: 0x1, Control: 0x2, Shift: 0x4, Command: 0x8 };

/** The registered form of a binding with one letter, digit or F-key: modifier mask and virtual-key code. */
export function chord(binding: string): { mods: number; key: number } {
  const parts = binding.split('+');
  const key = parts.pop() ?? '';
  const mods = parts.reduce((mask, part) => mask | (MODS[part] ?? NaN), 0);
  const f = /^F(\d+)$/.exec(key);
  const code = f ? 0x6f + Number(f[1]) : /^[A-Z0-9]$/.test(key) ? key.charCodeAt(0) : NaN;
  if (Number.isNaN(mods) || Number.isNaN(code)) throw new Error(`chord() does not handle ${binding}`);
  return { mods, key: code };
}

/**
 * Opens the settings window the way the user does, from the tray menu, so
 * the tab gets the window's size; resolves once the sections are drawn.
 */
export async function openSettings(program: Program, options?: OpenOptions): Promise<Page> {
  const settingsItem = (await tray(program.server))?.menu[0];
  if (!settingsItem) throw new Error('the tray has no settings item');
  await program.server.control('tray', { action: 'menu', label: settingsItem });
  await expect.poll(async () => (await program.server.window('settings'))?.visible).toBe(true);
  const page = await program.open('settings', options);
  await drawn(page);
  return page;
}

/** Loads the settings page afresh, as when the window is opened again. */
export async function reloadSettings(page: Page): Promise<void> {
  await page.reload();
  await drawn(page);
}

async function drawn(page: Page): Promise<void> {
  await navItem(page, 'zh', 'privacy').or(navItem(page, 'en', 'privacy')).waitFor();
  await watchStatus(page);
}

export function navItem(page: Page, lang: Lang, section: string): Locator {
  const name = text(lang, `preferences.nav.${section}`);
  return page.getByRole('navigation').getByRole('button', { name, exact: true });
}

export async function goTo(page: Page, lang: Lang, section: string): Promise<void> {
  await navItem(page, lang, section).click();
  await expect.poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe(
    text(lang, `preferences.nav.${section}`),
  );
}

/** Whether the page draws itself dark, and in which language. */
export async function pageLook(page: Page): Promise<{ dark: boolean; lang: string }> {
  return page.evaluate(() => ({
    dark: document.documentElement.classList.contains('dark'),
    lang: document.documentElement.lang,
  }));
}
