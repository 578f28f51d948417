// The settings window against the real program: language and theme, global
// shortcuts, history files through the native dialogs, clearing, and the
// fields that save on change or on leaving them.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, test } from 'vitest';
import type { Devserver, Dialog, DialogAnswer } from './support/devserver';
import {
  EDITOR,
  getSettings,
  historyTexts,
  statusLog,
  statusShown,
  summonPanel,
  useProgram,
} from './support/fixture';
import {
  chord,
  goTo,
  navItem,
  openSettings,
  pageLook,
  pinnedTexts,
  reloadSettings,
  seedHistory,
  text,
  tray,
  type Lang,
} from './support/settings';

const DEFAULT_HOTKEYS = ['Alt+C', 'Control+Shift+V', 'Control+Shift+B'];

const fromEditor = (...texts: string[]) => texts.map((t) => ({ text: t, app: EDITOR }));

/** Puts the panel away and brings it back, so that it reads the settings afresh. */
async function resummonPanel(server: Devserver): Promise<void> {
  await server.call('ClipService', 'HideWindow');
  await expect.poll(async () => (await server.window('panel'))?.visible).toBe(false);
  await summonPanel(server);
}

/** Answers the next dialog, clicks, and waits until the program has shown that dialog. */
async function throughDialog(server: Devserver, answer: DialogAnswer, click: () => Promise<void>): Promise<Dialog> {
  const before = (await server.state()).dialogs.length;
  await server.answerDialog(answer);
  await click();
  await expect.poll(async () => (await server.state()).dialogs.length).toBe(before + 1);
  return (await server.state()).dialogs[before];
}

describe('settings window', () => {
  const program = useProgram();
  const dir = mkdtempSync(join(tmpdir(), 'kelvarine-settings-e2e-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  test('language and theme change through the view, are stored, and reach the tray and the panel', async () => {
    const { server } = program;
    // The settings tab prefers dark, the panel tab light: "system" must follow each window's own preference.
    const settings = await openSettings(program, { colorScheme: 'dark' });
    const panel = await program.open('panel');
    expect(await pageLook(settings)).toEqual({ dark: true, lang: 'zh-CN' });
    await goTo(settings, 'zh', 'appearance');

    const steps: { language: string; theme: string; lang: Lang; settingsDark: boolean; panelDark: boolean }[] = [
      { language: 'en-US', theme: 'light', lang: 'en', settingsDark: false, panelDark: false },
      { language: 'zh-CN', theme: 'dark', lang: 'zh', settingsDark: true, panelDark: true },
      { language: 'en-US', theme: 'system', lang: 'en', settingsDark: true, panelDark: false },
    ];
    let shown: Lang = 'zh';
    for (const step of steps) {
      const choice = (lang: Lang, key: string) =>
        settings.getByRole('combobox', { name: text(lang, `preferences.${key}.label`) });
      await choice(shown, 'language').selectOption(step.language);
      await choice(step.lang, 'theme').selectOption(step.theme);
      shown = step.lang;

      await expect.poll(() => pageLook(settings)).toEqual({ dark: step.settingsDark, lang: step.language });
      await expect
        .poll(() => settings.getByRole('heading', { level: 1 }).textContent())
        .toBe(text(step.lang, 'preferences.nav.appearance'));
      await expect.poll(() => navItem(settings, step.lang, 'shortcuts').count()).toBe(1);
      await expect.poll(() => getSettings(server)).toMatchObject({ language: step.language, theme: step.theme });
      await expect
        .poll(() => tray(server))
        .toMatchObject(
          step.lang === 'en'
            ? { tooltip: 'Kelvarine - Clipboard Manager', menu: ['Settings…', null, 'Quit'] }
            : { tooltip: 'Kelvarine - 剪切板管理器', menu: ['设置…', null, '退出'] },
        );

      await resummonPanel(server);
      await expect.poll(() => pageLook(panel)).toEqual({ dark: step.panelDark, lang: step.language });
      expect(await panel.getByRole('combobox').getAttribute('placeholder')).toBe(text(step.lang, 'common.search'));
    }

    // A new settings page starts in the stored language and theme.
    await reloadSettings(settings);
    await expect.poll(() => pageLook(settings)).toEqual({ dark: true, lang: 'en-US' });
    await navItem(settings, 'en', 'appearance').waitFor();
  });

  describe('shortcuts', () => {
    const ACTIONS = ['togglePanel', 'plainPaste', 'pastePrevious'] as const;
    type Action = (typeof ACTIONS)[number];

    const recorder = (page: Page, action: Action) =>
      page.getByTitle(text('zh', 'preferences.shortcuts.recorderTitle')).nth(ACTIONS.indexOf(action));

    const registered = async (server: Devserver) => (await server.state()).hotkeys;

    /** Starts recording and waits until the program has let go of its shortcuts. */
    async function startRecording(server: Devserver, page: Page, action: Action): Promise<void> {
      await recorder(page, action).click();
      await expect.poll(() => recorder(page, action).textContent()).toBe(text('zh', 'preferences.shortcuts.recording'));
      await expect.poll(() => registered(server)).toEqual([]);
    }

    test("a chord another action holds, or the queue's Control+V, is refused with the service message", async () => {
      const { server } = program;
      const page = await openSettings(program);
      const refused = [
        { action: 'pastePrevious', keys: 'Alt+KeyC', message: '「粘贴上一项」与「打开/关闭面板」快捷键冲突（Alt+C）' },
        {
          action: 'togglePanel',
          keys: 'Control+Shift+KeyV',
          message: '「纯文本粘贴」与「打开/关闭面板」快捷键冲突（Control+Shift+V）',
        },
        {
          action: 'plainPaste',
          keys: 'Control+KeyV',
          message: 'Command/Control+V 已用于队列粘贴，「纯文本粘贴」请换一个组合',
        },
      ] as const;
      for (const { action, keys, message } of refused) {
        // A refused chord stays in the view's working copy; a fresh page starts from the stored record.
        await reloadSettings(page);
        await goTo(page, 'zh', 'shortcuts');
        await startRecording(server, page, action);
        await page.keyboard.press(keys);

        await statusShown(page, message);
        expect(await getSettings(server)).toMatchObject({
          toggleHotkey: DEFAULT_HOTKEYS[0],
          plainPasteHotkey: DEFAULT_HOTKEYS[1],
          pastePreviousHotkey: DEFAULT_HOTKEYS[2],
        });
        // Recording has ended and the old shortcuts are back in force.
        await expect.poll(() => registered(server)).toEqual(DEFAULT_HOTKEYS.map(chord));
      }
    });

    test('a new shortcut is stored, registered and opens the panel; Escape keeps the old one', async () => {
      const { server } = program;
      const page = await openSettings(program);
      await goTo(page, 'zh', 'shortcuts');
      await expect.poll(() => registered(server)).toEqual(DEFAULT_HOTKEYS.map(chord));

      await startRecording(server, page, 'plainPaste');
      await page.keyboard.press('Escape');
      await expect.poll(() => recorder(page, 'plainPaste').textContent()).toBe('Ctrl+Shift+V');
      await expect.poll(() => registered(server)).toEqual(DEFAULT_HOTKEYS.map(chord));
      expect(await statusLog(page)).toEqual([]);

      await startRecording(server, page, 'togglePanel');
      await page.keyboard.press('Alt+Shift+KeyK');
      await expect.poll(() => recorder(page, 'togglePanel').textContent()).toBe('Alt+Shift+K');
      await statusShown(page, text('zh', 'common.saved'));
      expect((await getSettings(server)).toggleHotkey).toBe('Alt+Shift+K');
      await expect.poll(() => registered(server)).toEqual(['Alt+Shift+K', ...DEFAULT_HOTKEYS.slice(1)].map(chord));

      await server.control('focus', { app: EDITOR });
      await server.keys('Alt+Shift+K');
      await expect.poll(async () => (await server.window('panel'))?.visible).toBe(true);
    });
  });

  test('export writes the history through the save dialog; a cancelled dialog writes and shows nothing', async () => {
    const { server } = program;
    const budget = 'beta <budget> & co';
    await seedHistory(server, fromEditor('alpha report', budget, 'gamma notes'), [budget]);
    const page = await openSettings(program);
    await goTo(page, 'zh', 'history');
    const button = (key: string) => page.getByRole('button', { name: text('zh', `preferences.backup.${key}`) });

    await throughDialog(server, { answer: 'dismiss' }, () => button('exportAll').click());

    const cases = [
      {
        key: 'exportAll',
        answer: 'backup',
        written: 'backup.json',
        defaultName: 'kelvarine-history.json',
        clips: [
          { content: 'gamma notes', pinned: false },
          { content: budget, pinned: true },
          { content: 'alpha report', pinned: false },
        ],
      },
      {
        key: 'exportFrequent',
        answer: 'Pinned.JSON',
        written: 'Pinned.JSON',
        defaultName: 'kelvarine-pinned.json',
        clips: [{ content: budget, pinned: true }],
      },
    ];
    for (const c of cases) {
      const dialog = await throughDialog(server, { answer: 'path', path: join(dir, c.answer) }, () =>
        button(c.key).click(),
      );
      expect(dialog).toMatchObject({ type: 'save', defaultName: c.defaultName });
      await statusShown(page, text('zh', 'toast.exported', { name: c.written }));

      const doc = JSON.parse(readFileSync(join(dir, c.written), 'utf8')) as {
        version: number;
        exportedAt: number;
        clips: { content: string; pinned: boolean; createdAt?: number }[];
      };
      expect(doc.version).toBe(1);
      expect(doc.exportedAt).toBeGreaterThan(0);
      expect(doc.clips.map(({ content, pinned }) => ({ content, pinned }))).toEqual(c.clips);
      expect(doc.clips.every((clip) => typeof clip.createdAt === 'number')).toBe(true);
    }
    // The cancelled export showed nothing before the two messages.
    expect(await statusLog(page)).toEqual(cases.map((c) => text('zh', 'toast.exported', { name: c.written })));
  });

  test('import reads a file into a fresh program; bad files and a cancelled dialog change nothing', async () => {
    const { server } = program;
    const page = await openSettings(program);
    await goTo(page, 'zh', 'history');
    const importButton = page.getByRole('button', { name: text('zh', 'preferences.backup.import') });
    const file = (name: string, body: string) => {
      writeFileSync(join(dir, name), body);
      return join(dir, name);
    };

    await throughDialog(server, { answer: 'dismiss' }, () => importButton.click());

    const good = {
      version: 1,
      exportedAt: 1_700_000_000,
      clips: [
        { content: 'first line', pinned: false, createdAt: 1_700_000_000 },
        { content: '', pinned: false },
        { content: 'kept favourite', pinned: true, createdAt: 1_600_000_000 },
      ],
    };
    const cases = [
      { path: file('broken.json', '{"clips": [ {"content": '), message: '无效的 JSON 格式', history: [] },
      {
        path: file('empty.json', '{"version": 1, "exportedAt": 1, "clips": null}'),
        message: '导入文件中没有条目',
        history: [],
      },
      {
        path: file('good.json', JSON.stringify(good)),
        message: text('zh', 'toast.imported', { imported: 2, skipped: 1 }),
        // Each clip keeps its plausible createdAt, so the newer one is on top.
        history: ['first line', 'kept favourite'],
      },
    ];
    for (const c of cases) {
      const dialog = await throughDialog(server, { answer: 'path', path: c.path }, () => importButton.click());
      expect(dialog).toMatchObject({ type: 'open' });
      await statusShown(page, c.message);
      expect(await historyTexts(server)).toEqual(c.history);
    }
    expect(await pinnedTexts(server)).toEqual(['kept favourite']);
    // The cancelled dialog showed nothing before the three answers.
    expect(await statusLog(page)).toEqual(cases.map((c) => c.message));
  });

  test('clearing asks first: declining keeps all, clearing history keeps favourites, all removes them', async () => {
    const { server } = program;
    await seedHistory(server, fromEditor('one', 'two', 'three'), ['two']);
    const page = await openSettings(program);
    await goTo(page, 'zh', 'history');
    const button = (key: string) => page.getByRole('button', { name: text('zh', `preferences.backup.${key}`) });
    const cleared = text('zh', 'toast.historyCleared');

    const declined = await throughDialog(server, { answer: 'escape' }, () => button('clearHistory').click());
    expect(declined).toMatchObject({
      type: 'message',
      title: '清空历史',
      message: '确定清空未固定的历史记录？常用条目会保留。',
      buttons: ['清空', '取消'],
    });
    // A save sent after the declined clear has answered: its message must be the only one.
    await page.getByRole('switch', { name: text('zh', 'preferences.history.clearOnQuit') }).click();
    await statusShown(page, text('zh', 'common.saved'));
    expect(await statusLog(page)).not.toContain(cleared);
    expect(await historyTexts(server)).toEqual(['three', 'two', 'one']);

    const accepted = [
      { key: 'clearHistory', label: '清空', dialog: { title: '清空历史' }, history: ['two'] },
      {
        key: 'clearAll',
        label: '清空全部',
        dialog: {
          title: '清空全部',
          message: '确定清空全部历史（含常用）？此操作不可撤销。',
          buttons: ['清空全部', '取消'],
        },
        history: [],
      },
    ];
    for (const step of accepted) {
      const dialog = await throughDialog(server, { answer: 'button', label: step.label }, () => button(step.key).click());
      expect(dialog).toMatchObject({ type: 'message', ...step.dialog });
      await expect.poll(() => historyTexts(server)).toEqual(step.history);
      await statusShown(page, cleared);
    }
    expect(await pinnedTexts(server)).toEqual([]);
  });

  test('choices and switches save as they change and survive a reload', async () => {
    const { server } = program;
    const page = await openSettings(program);

    const changes = [
      { section: 'queue', role: 'combobox', label: 'queue.order', to: 'lifo', stored: { queueMode: 'lifo' } },
      { section: 'queue', role: 'switch', label: 'queue.dedup', stored: { queueDedup: true } },
      {
        section: 'history',
        role: 'combobox',
        label: 'history.retention',
        to: '7d',
        stored: { historyRetention: '7d' },
      },
      { section: 'history', role: 'switch', label: 'reuse.updateOnReuse', stored: { updateOnReuse: true } },
      { section: 'preview', role: 'switch', label: 'preview.hover', stored: { previewHoverEnabled: true } },
      // Enabled only once hover preview is on.
      {
        section: 'preview',
        role: 'combobox',
        label: 'preview.hoverDelay',
        to: 'ms1000',
        stored: { previewHoverDelayMs: 'ms1000' },
      },
      { section: 'privacy', role: 'switch', label: 'sensitive.redact', stored: { redactSecrets: false } },
      { section: 'startup', role: 'switch', label: 'startup.launchAtLogin', stored: { launchAtLogin: true } },
    ] as const;
    const control = (c: (typeof changes)[number]) =>
      page.getByRole(c.role, { name: text('zh', `preferences.${c.label}`), exact: true });

    for (const c of changes) {
      await goTo(page, 'zh', c.section);
      if (c.role === 'combobox') await control(c).selectOption(c.to);
      else await control(c).click();
      await expect.poll(() => getSettings(server)).toMatchObject(c.stored);
    }
    expect((await server.state()).autostart).toEqual(expect.any(String));

    await reloadSettings(page);
    for (const c of changes) {
      await goTo(page, 'zh', c.section);
      if (c.role === 'combobox') expect(await control(c).inputValue()).toBe(c.to);
      else expect(await control(c).getAttribute('aria-checked')).toBe(String(Object.values(c.stored)[0]));
    }
  });

  test('numbers take only what is stored and save on leaving the field or on Enter; a lower history limit asks first', async () => {
    const { server } = program;
    const page = await openSettings(program);
    const field = (label: string) => page.getByRole('textbox', { name: text('zh', `preferences.${label}`) });
    const alertAt = (label: string) =>
      page.locator('.settings-row').filter({ has: field(label) }).getByRole('alert');

    await goTo(page, 'zh', 'privacy');
    for (const typed of ['1e2', '4.5', '600']) {
      await field('capture.maxTextMb').fill(typed);
      await expect.poll(() => alertAt('capture.maxTextMb').textContent()).toContain('0–512');
      await field('capture.maxTextMb').press('Tab');
      expect(await field('capture.maxTextMb').inputValue()).toBe('4');
    }
    expect((await getSettings(server)).maxTextMb).toBe(4);

    await field('capture.maxTextMb').fill('16');
    await field('capture.maxTextMb').press('Enter');
    await expect.poll(() => getSettings(server)).toMatchObject({ maxTextMb: 16 });
    await statusShown(page, text('zh', 'common.saved'));

    await seedHistory(server, Array.from({ length: 14 }, (_, i) => ({ text: `clip ${i}`, app: EDITOR })));
    await goTo(page, 'zh', 'history');
    const stored = (await getSettings(server)).maxHistory;
    for (const [answer, expected] of [
      [{ answer: 'escape' }, stored],
      [{ answer: 'button', label: text('zh', 'common.delete') }, 10],
    ] as const) {
      await server.answerDialog(answer);
      await field('history.maxHistory').fill('10');
      await field('history.maxHistory').press('Tab');
      await expect.poll(async () => (await server.state()).dialogAnswersLeft).toBe(0);
      await expect.poll(() => getSettings(server)).toMatchObject({ maxHistory: expected });
      await expect.poll(() => field('history.maxHistory').inputValue()).toBe(String(expected));
    }
    expect((await server.state()).dialogs.at(-1)).toMatchObject({
      type: 'message',
      message: text('zh', 'preferences.history.trimConfirm', { count: 4 }),
    });
    expect(await historyTexts(server)).toHaveLength(10);

    // The panel takes its new size from the stored setting.
    await goTo(page, 'zh', 'window');
    await field('window.width').fill('480');
    await field('window.width').press('Enter');
    await expect.poll(() => getSettings(server)).toMatchObject({ windowWidth: 480 });
    await summonPanel(server);
    expect((await server.window('panel'))?.width).toBe(480);
  });

  test('excluded applications save on leaving the field; copies made in them are no longer recorded', async () => {
    const { server } = program;
    const page = await openSettings(program);
    const excluded = page.getByRole('textbox', { name: text('zh', 'preferences.appFilter.title') });
    const paths = 'C:\\Tools\\Vault.exe\nC:\\Program Files\\Keys\\keys.exe';

    await excluded.fill(paths);
    await excluded.press('Tab');
    await expect.poll(async () => (await getSettings(server)).excludedApps).toBe(paths);

    // Paths compare without regard to case.
    await server.copy('hunter2', 'c:\\tools\\vault.exe');
    await server.copy('from the key store', 'C:\\Program Files\\Keys\\keys.exe');
    await server.copy('meeting notes', EDITOR);
    expect(await historyTexts(server)).toEqual(['meeting notes']);
  });

  test('about shows the running version and an update from the manifest; ignoring it hides the card', async () => {
    const { server } = program;
    const version = await server.call<string>('UpdateService', 'GetAppVersion');
    const page = await openSettings(program);
    await expect.poll(() => page.getByText(`Kelvarine v${version}`, { exact: true }).count()).toBe(1);
    await goTo(page, 'zh', 'about');

    const manifest = {
      version: 'v99.1.0',
      published_at: '2030-04-01T08:00:00Z',
      changelogs: { 'zh-CN': '修复若干问题', 'en-US': 'Fixes' },
      downloads: { windows: 'https://downloads.example/kelvarine-99.1.0.exe' },
    };
    // The view's own check on opening goes out unanswered (an unreachable host). The automatic
    // check a few seconds after start may take one of the two answers; either way the card appears.
    await expect.poll(async () => (await server.state()).httpRequests.length).toBeGreaterThan(0);
    for (let i = 0; i < 2; i++) await server.control('http', { status: 200, body: JSON.stringify(manifest) });
    await page.getByRole('button', { name: text('zh', 'preferences.about.checkUpdate') }).click();

    await page.getByText(`${text('zh', 'preferences.about.updateAvailable')}: v99.1.0`).waitFor();
    await page.getByText('修复若干问题').waitFor();
    await page.getByText('2030-04-01', { exact: false }).waitFor();

    await page.getByRole('button', { name: text('zh', 'preferences.about.ignoreVersion') }).click();
    await expect.poll(() => server.call('UpdateService', 'GetIgnoredVersion')).toBe('99.1.0');
    await expect.poll(() => page.getByText('修复若干问题').count()).toBe(0);
  });
});
