// Pictures of the panel (plain, searching, with its menu, with the native
// preview of a long entry beside it) and the settings
// window in both themes and both languages, for a person to look over (written
// to the test output folder); axe-core checks each look for serious and
// critical accessibility faults.
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { seriousViolations } from './support/axe';
import { screenshot } from './support/browser';
import { panelWithOverlay } from './support/overlay';
import { EDITOR, rowTexts, summonPanel, updateSettings, useProgram } from './support/fixture';
import { navItem, openSettings, pageLook, seedHistory, type Lang } from './support/settings';

const BROWSER = '/usr/lib/firefox/firefox';
const TERMINAL = '/usr/bin/gnome-terminal';
const DOCS_LINK = 'https://kelvarine.example/docs/shortcuts#queue';

// Oldest first, each from the application it would come from.
const CLIPS = [
  { text: DOCS_LINK, app: BROWSER },
  { text: 'git commit -m "Tray menu follows the interface language"', app: TERMINAL },
  {
    text: [
      'function debounce(fn, ms) {',
      '  let timer;',
      '  return (...args) => {',
      '    clearTimeout(timer);',
      '    timer = setTimeout(() => fn(...args), ms);',
      '  };',
      '}',
    ].join('\n'),
    app: EDITOR,
  },
  // A token: listed masked, with the sensitive badge.
  { text: 'ghp_4kQ9xT2mZ7vL1sN8pR3wY6bH0cJ5dF2gA9eK', app: TERMINAL },
  { text: '会议纪要：周五前提交设计稿，下周一评审队列模式。', app: EDITOR },
  { text: 'Meeting notes - Q3 roadmap: search ranking, paste queue, hover previews', app: EDITOR },
  { text: 'Dear Ms. Weber,\nthank you for the quick reply. The signed contract is attached.', app: BROWSER },
];

/** Waits until the fonts are in and the page has painted twice since. */
async function settled(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  });
}

describe('screenshots', () => {
  const program = useProgram();

  const looks: { theme: 'light' | 'dark'; lang: Lang }[] = [
    { theme: 'light', lang: 'zh' },
    { theme: 'dark', lang: 'zh' },
    { theme: 'light', lang: 'en' },
    { theme: 'dark', lang: 'en' },
  ];
  test.each(looks)('panel and settings window, $theme, $lang', async ({ theme, lang }) => {
    const { server } = program;
    const language = lang === 'en' ? 'en-US' : 'zh-CN';
    await seedHistory(server, CLIPS, [DOCS_LINK]);
    await updateSettings(server, { language, theme });
    const look = { dark: theme === 'dark', lang: language };

    const settings = await openSettings(program, { colorScheme: theme });
    await expect.poll(() => pageLook(settings)).toEqual(look);
    await navItem(settings, lang, 'privacy').waitFor();
    await settled(settings);
    await screenshot(settings, `settings-${theme}-${lang}`);
    expect(await seriousViolations(settings)).toEqual([]);

    const panel = await program.open('panel', { colorScheme: theme });
    await summonPanel(server);
    await expect.poll(() => pageLook(panel)).toEqual(look);
    await expect.poll(async () => (await rowTexts(panel)).length).toBe(CLIPS.length);
    await settled(panel);
    await screenshot(panel, `panel-${theme}-${lang}`);
    expect(await seriousViolations(panel)).toEqual([]);

    await panel.getByRole('combobox').fill('queue');
    await expect.poll(async () => (await rowTexts(panel)).length).toBe(2);
    await settled(panel);
    await screenshot(panel, `panel-search-${theme}-${lang}`);
    expect(await seriousViolations(panel)).toEqual([]);

    await panel.keyboard.press('Control+K');
    await panel.getByRole('menu').waitFor();
    await settled(panel);
    await screenshot(panel, `panel-menu-${theme}-${lang}`);
    // The rows under the open menu are checked above; here the menu itself.
    expect(await seriousViolations(panel, '.context-menu')).toEqual([]);

    // Shift+Enter held previews the selected entry in the native overlay.
    await panel.keyboard.press('Escape');
    await panel.getByRole('combobox').fill('debounce');
    await expect.poll(async () => (await rowTexts(panel)).length).toBe(1);
    await panel.keyboard.down('Shift');
    await panel.keyboard.down('Enter');
    await expect.poll(async () => (await server.state()).preview.visible).toBe(true);
    const { preview } = await server.state();
    const panelBounds = (await server.window('panel'))?.bounds;
    if (!panelBounds) throw new Error('the panel has no place on the desktop');
    expect(preview.text).toBe(CLIPS[2].text);
    const picture = await panelWithOverlay(panel, panelBounds, preview);
    await screenshot(picture, `panel-preview-${theme}-${lang}`);
    await picture.close();
    await panel.keyboard.up('Enter');
    await panel.keyboard.up('Shift');
    await expect.poll(async () => (await server.state()).preview.visible).toBe(false);
  });
});
